/*
 * Upgrades the stored settings keys once and picks the pane to restore.
 */
#include "Settings/SettingsPersistence.hpp"

#include "Foundation/SettingsStore.hpp"

namespace quillabode {

void SettingsPersistence::migrate(SettingsStore& defaults) {
    if (defaults.integer(versionKey).value_or(0) >= currentVersion) return;
    const auto active = defaults.string(activeCharacterKey);
    if (!defaults.contains(tutorialKey) && active) defaults.setBool(tutorialKey, true);
    if (!defaults.string(paneKey)) defaults.setString(paneKey, active.value_or("zozed"));
    // Written last, so an upgrade cut short runs again; the steps above fill in only what is
    // lacking, which makes repeating them harmless.
    defaults.setInteger(versionKey, currentVersion);
}

std::string SettingsPersistence::pane(const std::optional<std::string>& saved, const std::string& active,
                                      const std::set<std::string>& available) {
    if (saved && (*saved == "general" || *saved == "wyle" || *saved == "about" || available.count(*saved) != 0))
        return *saved;
    // The active character is returned without a check against the available ones.
    return active;
}

} // namespace quillabode
