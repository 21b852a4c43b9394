#pragma once

#include "Settings/Observable.hpp"
#include "Settings/SettingsGroup.hpp"

class QPushButton;

namespace quillabode {

class SettingsNote;
class SettingsRow;
class SettingsToggle;
class ZozedFocusModeSettings;

/// "While focusing" on the focus light's page: the Do Not Disturb switch and, while it is on and the
/// two commands are missing, the row that adds them. It checks for the commands when it comes on
/// screen and whenever the application becomes active.
class ZozedFocusModeGroup : public SettingsGroup {
    Q_OBJECT
public:
    /// Redraws whenever the changes source publishes (the window relays the settings' state there).
    ZozedFocusModeGroup(ZozedFocusModeSettings& settings, const ObservableObject& changes, QWidget* parent = nullptr);

    SettingsToggle* toggle() const { return toggle_; }
    SettingsRow* installRow() const { return installRow_; }
    QPushButton* installButton() const { return installButton_; }
    SettingsNote* errorNote() const { return error_; }
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ZozedFocusModeSettings& settings_;
    SettingsToggle* toggle_;
    SettingsRow* installRow_;
    QPushButton* installButton_;
    SettingsNote* error_;
    Subscription subscription_;
};

} // namespace quillabode
