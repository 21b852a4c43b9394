#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

class CharacterCatalog;
class Companion;

/// What the settings window shows of one character: its id, name, role and preview picture.
struct SettingsCharacter {
    std::string id;
    std::string name;
    std::string role;
    std::optional<std::filesystem::path> preview;

    bool operator==(const SettingsCharacter&) const = default;

    /// The characters the run offers, in its order, without Zavo (who never has a page), with the
    /// roles and pictures of the matching companions.
    static std::vector<SettingsCharacter> listed(const CharacterCatalog& catalog,
                                                 const std::vector<Companion>& companions);
    /// The entry with the id, or none.
    static std::optional<SettingsCharacter> find(const std::vector<SettingsCharacter>& list, const std::string& id);
};

} // namespace quillabode
