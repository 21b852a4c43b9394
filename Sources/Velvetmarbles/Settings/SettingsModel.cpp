/*
 * Holds the state the settings panes show and passes the user's changes on to callbacks set from
 * outside. Current values come in through setActive, refreshInterfaceSounds and updateTimer, which
 * overwrite fields and call no action. Changes made in a pane come through Binding objects: a
 * setter stores the accepted value in its Published field first and calls onZozed or onMirror
 * afterwards, so the callback is given the new state. Of these values, only the selected pane is
 * written to the settings store here.
 */
#include "Settings/SettingsModel.hpp"

#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Remote/ControlSystem.hpp"
#include "Settings/DesktopShortcut.hpp"
#include "Settings/SettingsPersistence.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

// The store, the control system and the login item are kept by reference or pointer and never
// deleted here, so they have to outlive the model. The catalogue is read only during construction.
SettingsModel::SettingsModel(SettingsStore& defaults, const CharacterCatalog& characters, const ControlSystem* control,
                             LoginItem* login)
    : defaults_(defaults), control_(control), login_(login) {
    for (const auto& entry : characters.allCases())
        if (entry.id != "zavo") listed_.push_back(entry.id);
    // Until the first setActive call replaces this set, every listed character counts as offered.
    available = std::set<std::string>(listed_.begin(), listed_.end());
    refreshLogin();
    shortcutLabel = DesktopShortcut::load(defaults_).label;

    SettingsPersistence::migrate(defaults_);
    // Every character the settings list offers; Zavo never has a page.
    const std::set<std::string> valid(listed_.begin(), listed_.end());
    // Read after the migration above, so the lookup sees the upgraded settings.
    const auto pane = SettingsPersistence::pane(defaults_.string(SettingsPersistence::paneKey), "zozed", valid);
    // Goes through the setter, so the pane that was settled on is written back to the store at
    // once.
    setSelection(SettingsPane(pane));
}

void SettingsModel::setSelection(const std::optional<SettingsPane>& pane) {
    // Compared before the assignment below. Choosing the same pane again still stores its name but
    // publishes nothing.
    const bool changed = selection_ != pane;
    selection_ = pane;
    if (pane) defaults_.setString(SettingsPersistence::paneKey, pane->rawValue());
    if (changed) publish();
}

void SettingsModel::setActive(const std::string& focused, const std::set<std::string>& shown,
                              const std::set<std::string>& offered) {
    active = focused;
    onScreen = shown;
    available = offered;
}

void SettingsModel::refreshInterfaceSounds(bool enabled, double level, bool preview) {
    interfaceSounds = enabled;
    volume = level;
    canPreview = preview;
}

void SettingsModel::updateTimer(const std::string&, TimerPhase phase, TimerStatus status) {
    // The test needs the previous phase, so it has to come before timerPhase is overwritten.
    if (status == TimerStatus::idle || phase != timerPhase) pendingCycle = false;
    timerStatus = status;
    timerPhase = phase;
}

void SettingsModel::refreshLogin() { loginStatus = login_ ? login_->status() : LoginItemStatus::notFound; }

void SettingsModel::setLogin(bool enabled) {
    if (!login_) {
        loginError = std::string("Launch at login is not available on this system.");
    } else {
        // The result replaces any earlier loginError, so an old failure does not stay beside a
        // later success.
        loginError = enabled ? login_->registerItem() : login_->unregisterItem();
    }
    refreshLogin();
}

Binding<double> SettingsModel::zozedNumber(int index) {
    // Returns a reference into the settings object it is given, so one lambda serves both reading
    // and writing. The caller passes a local copy that lives as long as the reference is used.
    const auto field = [index](TimerSettings& settings) -> std::int64_t& {
        switch (index) {
        case 0: return settings.focusMinutes;
        case 1: return settings.shortBreakMinutes;
        case 2: return settings.longBreakMinutes;
        default: return settings.longBreakEvery;
        }
    };
    return Binding<double>{[this, field] {
                               auto settings = timer.get();
                               return static_cast<double>(field(settings));
                           },
                           [this, field, index](double value) {
                               // A refused value leaves the timer, pendingCycle and the callback
                               // untouched. With index 1 the maximum is 60: 45.5 is dropped for
                               // its fraction, 0 and 61 for their range, and 60 is stored.
                               if (!std::isfinite(value) || value != std::trunc(value)) return;
                               if (value < 1 || value > static_cast<double>(zozedMaxima[std::clamp(index, 0, 3)]))
                                   return;
                               auto settings = timer.get();
                               field(settings) = static_cast<std::int64_t>(value);
                               // The copy is assigned back as a whole, because the change above
                               // reached only the local object.
                               timer = settings;
                               // An idle timer has no cycle to wait for. Once set, the flag stays
                               // until updateTimer sees idle or a new phase.
                               pendingCycle = timerStatus == TimerStatus::running || timerStatus == TimerStatus::paused;
                               zozedChanged();
                           },
                           this};
}

Binding<bool> SettingsModel::zozedRestsAutomatically() {
    return Binding<bool>{[this] { return timer->startRestsAutomatically; },
                         [this](bool value) {
                             auto settings = timer.get();
                             settings.startRestsAutomatically = value;
                             timer = settings;
                             zozedChanged();
                         },
                         this};
}

Binding<bool> SettingsModel::zozedBool(Published<bool> SettingsModel::*value) {
    return Binding<bool>{[this, value] { return (this->*value).get(); },
                         [this, value](bool next) {
                             // Stored before either callback runs: zozedChanged reads the fields
                             // again and would otherwise send the old value.
                             this->*value = next;
                             if (value == &SettingsModel::mirrored) {
                                 if (onMirror) onMirror(next);
                             } else {
                                 zozedChanged();
                             }
                         },
                         this};
}

// Sends the timer, sounds and reduced motion together, whichever of them changed, so the receiver
// needs no state of its own to combine them.
void SettingsModel::zozedChanged() {
    if (onZozed) onZozed(timer.get(), sounds.get(), reducedMotion.get());
}

bool SettingsModel::meterInspected(bool windowVisible, bool windowMinimized) const {
    if (!available->contains("dodi")) return false;
    // Without a control system there is no switch that could be off, and the check passes.
    if (control_ && !control_->config().isEnabled("dodi")) return false;
    if (!selection_ || *selection_ != SettingsPane::character("dodi")) return false;
    return windowVisible && !windowMinimized;
}

void SettingsModel::updateInspection(bool windowVisible, bool windowMinimized) {
    if (onMeterInspected) onMeterInspected(meterInspected(windowVisible, windowMinimized));
}

} // namespace quillabode
