#pragma once

#include "Characters/CharacterBuildPolicy.hpp"
#include "Characters/CharacterManifest.hpp"
#include "Characters/ManifestCharacter.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// The ids of the characters the application names in code. Any other id is a pack character running on its
/// manifest's behaviours alone.
namespace CharacterID {
/// The focus light.
inline constexpr const char* focusLight = "zozed";
/// Zavo the cat.
inline constexpr const char* cat = "zavo";
/// The breathing guide.
inline constexpr const char* breathingGuide = "vida";
/// The personal intern (not the calendar assistant).
inline constexpr const char* personalIntern = "intern-orlek";
/// The calendar assistant.
inline constexpr const char* calendarAssistant = "intern";
/// The clock tower with the world clocks.
inline constexpr const char* clock = "clock";
/// The music dancer.
inline constexpr const char* dancer = "zeredo";
/// The coding-agent meter.
inline constexpr const char* meter = "dodi";
/// The developer watch.
inline constexpr const char* devWatch = "devwatch";
/// The ledger.
inline constexpr const char* ledger = "verivu";
/// The snake game.
inline constexpr const char* snake = "snake";
} // namespace CharacterID

/// The application's identity of one character: its manifest and, for a character drawn from pose images
/// on disk, its loaded pack. Equality and hashing go by the id alone.
class Companion {
public:
    Companion(CharacterManifest manifest, std::shared_ptr<const ManifestCharacter> pack = nullptr);

    const CharacterManifest& manifest() const { return manifest_; }
    const std::shared_ptr<const ManifestCharacter>& pack() const { return pack_; }
    /// The character id.
    const std::string& rawValue() const { return manifest_.id; }

    bool operator==(const Companion& other) const { return rawValue() == other.rawValue(); }

    /// The focus light, "zozed".
    static const Companion& signal();
    /// Zavo the cat, "zavo".
    static const Companion& cat();
    /// The breathing guide, "vida".
    static const Companion& meditation();
    /// The personal intern, "intern-orlek".
    static const Companion& intern();
    /// The calendar assistant, "intern", with the pack in "characters/intern" when it loads.
    static const Companion& customerIntern();

    /// The build's policy, from BuildInfo.
    static const CharacterBuildPolicy& policy();
    /// Every character this build offers, in display order. Built once per process.
    static const std::vector<Companion>& allCases();
    /// The first character of allCases() with this id; nothing for an id this run does not offer.
    static std::optional<Companion> fromRawValue(std::string_view id);

    /// The picture that menus, the settings list and announcements show for the character.
    std::optional<std::filesystem::path> previewURL() const;

    /// The name of the application's pixel artwork a built-in character is drawn from where it is announced:
    /// "zozed", "cat", "meditation" or "intern" by character, else its idle pose's file name without ".png".
    /// None for a character from a pack (its preview is its picture) and for one whose manifest has no idle
    /// pose.
    std::optional<std::string> artworkResourceName() const;

    /// The application's resource folder when it exists.
    static std::optional<std::filesystem::path> resourceFolder();

    // The pieces behind the process-wide values, for callers that pass their own folder and policy.

    /// The calendar assistant from "characters/intern" of the folder, else its built-in manifest with a
    /// pack made from the folder itself, else without a pack.
    static Companion makeCustomerIntern(const std::optional<std::filesystem::path>& resources);
    /// The admitted built-ins (signal, cat, meditation, intern, the given calendar assistant) and the
    /// discovered packs, sorted by display order with a stable sort.
    static std::vector<Companion> makeAllCases(const std::optional<std::filesystem::path>& resources,
                                               const CharacterBuildPolicy& policy, const Companion& customerIntern);
    static std::optional<Companion> find(const std::vector<Companion>& list, std::string_view id);
    std::optional<std::filesystem::path> previewURL(const std::optional<std::filesystem::path>& resources) const;

private:
    CharacterManifest manifest_;
    std::shared_ptr<const ManifestCharacter> pack_;
};

} // namespace quillabode

template <> struct std::hash<quillabode::Companion> {
    std::size_t operator()(const quillabode::Companion& companion) const noexcept {
        return std::hash<std::string>{}(companion.rawValue());
    }
};
