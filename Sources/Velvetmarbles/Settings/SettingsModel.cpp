#include "Settings/SettingsModel.hpp"

#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Settings/DesktopShortcut.hpp"
#include "Settings/SettingsPersistence.hpp"

namespace quillabode {

SettingsModel::SettingsModel(SettingsStore& defaults, const CharacterCatalog& characters) : defaults_(defaults) {
    SettingsPersistence::migrate(defaults_);
    shortcutLabel = DesktopShortcut::load(defaults_).label;
    // Every character the settings list offers; Zavo never has a page.
    auto available = characters.ids();
    available.erase("zavo");
    const auto pane = SettingsPersistence::pane(defaults_.string(SettingsPersistence::paneKey), "zozed", available);
    setSelection(SettingsPane(pane));
}

void SettingsModel::setSelection(const std::optional<SettingsPane>& pane) {
    selection_ = pane;
    if (pane) defaults_.setString(SettingsPersistence::paneKey, pane->rawValue());
}

} // namespace quillabode
