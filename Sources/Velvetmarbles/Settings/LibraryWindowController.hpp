#pragma once

#include "Focus/FocusTimer.hpp"
#include "Settings/SettingsModel.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillabode {

/// The settings window's controller, made on first use and kept for the life of the process;
/// closing the window only hides it.
class LibraryWindowController {
public:
    virtual ~LibraryWindowController() = default;
    virtual SettingsModel& model() = 0;
    /// Shows, activates and fronts the window, on the character's page when one is given.
    virtual void present(const std::optional<std::string>& page) = 0;
    /// The focused character, the characters on the desktop and those this run can show.
    virtual void setActive(const std::string& active, const std::vector<std::string>& onScreen,
                           const std::vector<std::string>& available) = 0;
    /// Lets the window update its per-character state after the configuration changed.
    virtual void updateInspection() = 0;
    virtual bool isVisible() const = 0;
    /// Hides the window, ending any recording of a shortcut, as closing it would.
    virtual void orderOut() {}

    /// The focus light's phase and status; its time text is not shown.
    virtual void updateTimer(const std::string& time, TimerPhase phase, TimerStatus status) {
        model().updateTimer(time, phase, status);
    }
    /// The interface sounds' switch, volume, and whether a preview may play now.
    virtual void refreshInterfaceSounds(bool enabled, double volume, bool canPreview) {
        model().refreshInterfaceSounds(enabled, volume, canPreview);
    }

    /// The focus light's settings pane asks to show its controls.
    std::function<void()> onZozedControls;
    /// The Do Not Disturb switch of the focus light's page changed.
    std::function<void()> onFocusModeChanged;
};

} // namespace quillabode
