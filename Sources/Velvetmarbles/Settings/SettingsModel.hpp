#pragma once

#include "Focus/FocusTimer.hpp"
#include "Platform/LoginItem.hpp"
#include "Settings/Observable.hpp"
#include "Settings/SettingsPane.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace quillabode {

class CharacterCatalog;
class ControlSystem;
class SettingsStore;

/// The settings window's model: what its panes show, and the actions through which they reach the
/// application controller. The controller stores the settings and pushes their current values in;
/// the model itself keeps only the selected pane. An action that is not set does nothing.
class SettingsModel : public ObservableObject {
public:
    /// The focus light's timer file while the light cannot read or save it.
    struct TimerFileProblem {
        /// The light's own words: "Can’t read focus-timer.json: Permission denied".
        std::string text;
        std::string path;
        /// Never read: the timer shown is not the user's, and its lengths take no change.
        bool unread = false;
        bool operator==(const TimerFileProblem&) const = default;
    };

    /// The largest value of each focus-light number: focus, short rest, long rest, long rest after.
    static constexpr std::int64_t zozedMaxima[4] = {120, 60, 120, 12};

    /// Upgrades older settings keys once, then restores the pane shown last. Made on first use while
    /// the application finishes launching: before the collection is first saved and before the
    /// tutorial decides whether to start. Without a configuration every character counts as switched
    /// on; without a login item launch at login is reported as not available.
    SettingsModel(SettingsStore& defaults, const CharacterCatalog& characters, const ControlSystem* control = nullptr,
                  LoginItem* login = nullptr);

    const std::optional<SettingsPane>& selection() const { return selection_; }
    /// Choosing a pane stores its name; choosing none stores nothing.
    void setSelection(const std::optional<SettingsPane>& pane);

    const ControlSystem* control() const { return control_; }
    SettingsStore& defaults() const { return defaults_; }
    /// Every character of the run but Zavo, in display order.
    const std::vector<std::string>& listed() const { return listed_; }

    // Published values, pushed by the application controller.
    /// The focused character.
    Published<std::string> active{*this, "zozed"};
    Published<std::set<std::string>> onScreen{*this, {"zozed"}};
    /// The characters that have a runtime in this run.
    Published<std::set<std::string>> available{*this, {}};
    Published<TimerSettings> timer{*this, TimerSettings{}};
    Published<bool> sounds{*this, true};
    Published<bool> reducedMotion{*this, false};
    Published<bool> mirrored{*this, false};
    Published<double> height{*this, 320};
    Published<bool> interfaceSounds{*this, true};
    Published<double> volume{*this, 0.4};
    Published<bool> canPreview{*this, true};
    /// Timer lengths were changed while the focus light's session ran or was paused.
    Published<bool> pendingCycle{*this, false};
    /// None while the focus light reads and saves its timer file.
    Published<std::optional<TimerFileProblem>> timerFile{*this, std::nullopt};
    TimerStatus timerStatus = TimerStatus::idle;
    TimerPhase timerPhase = TimerPhase::focus;
    Published<LoginItemStatus> loginStatus{*this, LoginItemStatus::notFound};
    Published<std::optional<std::string>> loginError{*this, std::nullopt};
    Published<std::string> shortcutLabel{*this, ""};
    Published<std::optional<std::string>> shortcutError{*this, std::nullopt};
    /// Where the shortcut works when that is less than everywhere (a Wayland session); none otherwise.
    Published<std::optional<std::string>> shortcutScope{*this, std::nullopt};
    /// Why "Try sound" was not heard, shown beside it; none once it is.
    Published<std::optional<std::string>> previewError{*this, std::nullopt};
    Published<bool> automaticUpdates{*this, true};
    /// False where no update framework can run: automatic checks would never happen, so the switch is not offered.
    Published<bool> automaticUpdatesAvailable{*this, true};
    /// Why the last "Check for updates…" reached nothing, shown beside its button; none once one works.
    Published<std::optional<std::string>> updateError{*this, std::nullopt};

    // Actions, set by the application controller.
    std::function<void()> onCheckUpdates;
    std::function<void(bool)> onAutomaticUpdates;
    std::function<void(const std::string& characterID)> onUse;
    std::function<void(const TimerSettings&, bool sounds, bool reducedMotion)> onZozed;
    /// The window was shown or brought forward: the focus light reads its timer file again if it could not.
    std::function<void()> onReadAgain;
    std::function<void(bool)> onMirror;
    std::function<void(bool editing)> onSizeEditing;
    std::function<void(double height)> onSize;
    std::function<void(bool)> onSounds;
    std::function<void(double)> onVolume;
    std::function<void()> onPreview;
    std::function<void()> onTutorial;
    /// A recorded show/hide shortcut: key code, modifier mask and label; true when it was accepted.
    std::function<bool(std::uint32_t key, std::uint32_t modifiers, const std::string& label)> onShortcut;
    /// Whether the coding-agent meter's pane is being looked at, for the meter's services.
    std::function<void(bool inspected)> onMeterInspected;

    // What the controller pushes.
    void setActive(const std::string& active, const std::set<std::string>& onScreen,
                   const std::set<std::string>& available);
    void refreshInterfaceSounds(bool enabled, double volume, bool canPreview);
    /// Records the focus light's phase and status; the timer going idle or into a new phase ends a
    /// pending cycle. The time text is not used.
    void updateTimer(const std::string& time, TimerPhase phase, TimerStatus status);

    /// Launch at login on or off; the failure's message stays in loginError, and the status is
    /// read again either way.
    void setLogin(bool enabled);
    /// Reads the launch-at-login status again.
    void refreshLogin();

    /// One of the focus light's four numbers (0 focus, 1 short rest, 2 long rest, 3 long rest
    /// after). Writing keeps only a finite whole value from 1 to the number's maximum.
    Binding<double> zozedNumber(int index);
    /// The rests-start-automatically switch.
    Binding<bool> zozedRestsAutomatically();
    /// One of the focus light's switches: mirrored reports to onMirror, the others to onZozed.
    Binding<bool> zozedBool(Published<bool> SettingsModel::*value);

    /// The meter's pane is looked at: the meter is offered and switched on, its pane is selected,
    /// and the window is on screen and not minimised.
    bool meterInspected(bool windowVisible, bool windowMinimized) const;
    /// Tells the meter (onMeterInspected).
    void updateInspection(bool windowVisible, bool windowMinimized);

private:
    void zozedChanged();

    SettingsStore& defaults_;
    const ControlSystem* control_;
    LoginItem* login_;
    std::vector<std::string> listed_;
    std::optional<SettingsPane> selection_;
};

} // namespace quillabode
