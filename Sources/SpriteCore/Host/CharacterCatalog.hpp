#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillabode {

class Companion;
struct CharacterBuildPolicy;

/// One character that this run offers.
struct CharacterEntry {
    std::string id;
    std::string name;
    /// Drawn from a pack of pose images (and so run by a pack character controller).
    bool hasPack = false;
    /// What the character does, from its manifest.
    std::string role;
    /// The picture that menus show for it; none when it has none.
    std::optional<std::string> preview;
    /// Its manifest lists the timer behaviour.
    bool usesTimer = false;
    /// The application's pixel artwork a built-in character is drawn from in announcements; none for a pack
    /// character, whose preview is its picture.
    std::optional<std::string> artwork;
    bool operator==(const CharacterEntry&) const = default;
};

/// The characters this run offers, in display order: what the controller needs of the list of
/// characters. Injected, so that tests choose their own characters.
class CharacterCatalog {
public:
    virtual ~CharacterCatalog() = default;
    virtual const std::vector<CharacterEntry>& allCases() const = 0;
    /// Whether the build includes the personal intern.
    virtual bool includesIntern() const = 0;

    /// The entry with the id; none for an id this run does not offer.
    std::optional<CharacterEntry> find(const std::string& id) const;
    bool contains(const std::string& id) const { return find(id).has_value(); }
    std::set<std::string> ids() const;
};

/// The characters of a list of companions under a build policy.
class CompanionCatalog final : public CharacterCatalog {
public:
    /// The process's own list (Companion::allCases) and policy.
    CompanionCatalog();
    CompanionCatalog(const std::vector<Companion>& companions, const CharacterBuildPolicy& policy);
    const std::vector<CharacterEntry>& allCases() const override { return entries_; }
    bool includesIntern() const override { return includeIntern_; }

private:
    bool includeIntern_;
    std::vector<CharacterEntry> entries_;
};

} // namespace quillabode
