/*
 * Joins the catalog's entries with the companions by id into plain records for the settings
 * window, and finds one of them again by id.
 */
#include "Settings/SettingsCharacter.hpp"

#include "Characters/Companion.hpp"
#include "Host/CharacterCatalog.hpp"

namespace quillabode {

std::vector<SettingsCharacter> SettingsCharacter::listed(const CharacterCatalog& catalog,
                                                         const std::vector<Companion>& companions) {
    std::vector<SettingsCharacter> result;
    for (const auto& entry : catalog.allCases()) {
        if (entry.id == "zavo") continue;
        SettingsCharacter character{entry.id, entry.name, {}, std::nullopt};
        // An entry without a companion is still listed, with an empty role and no preview.
        if (const auto companion = Companion::find(companions, entry.id)) {
            character.role = companion->manifest().role;
            character.preview = companion->previewURL();
        }
        result.push_back(std::move(character));
    }
    return result;
}

// Returns a copy, so the result stays valid if the list changes; with duplicate ids the first one
// wins.
std::optional<SettingsCharacter> SettingsCharacter::find(const std::vector<SettingsCharacter>& list,
                                                         const std::string& id) {
    for (const auto& character : list)
        if (character.id == id) return character;
    return std::nullopt;
}

} // namespace quillabode
