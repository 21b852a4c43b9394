#pragma once

#include "Focus/FocusModeCommands.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/SerialQueue.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

class SettingsStore;

/// What the focus light's "While focusing" settings group shows and does: the Do Not Disturb
/// switch, and while it is on and the commands are missing, a row offering to add them. The view
/// only draws this state and forwards the user's actions. Main thread, except the checks, which run
/// on their own queue.
class ZozedFocusModeSettings {
public:
    static constexpr std::string_view groupTitle = "While focusing";
    static constexpr std::string_view switchTitle = "Do Not Disturb";
    static constexpr std::string_view switchNote = "Turns off again when focus ends";
    static constexpr std::string_view installTitle = "Needs two scripts";
    static constexpr std::string_view installButton = "Add scripts";

    ZozedFocusModeSettings(SettingsStore& defaults, std::shared_ptr<const FocusModeCommands> commands,
                           MainThread::Poster poster = MainThread::poster());
    ~ZozedFocusModeSettings();
    ZozedFocusModeSettings(const ZozedFocusModeSettings&) = delete;
    ZozedFocusModeSettings& operator=(const ZozedFocusModeSettings&) = delete;

    /// "zozed.focusMode.enabled", false when absent.
    bool enabled() const;
    /// Stores the switch, announces the change (onChanged) and, when switched on, checks the commands.
    void setEnabled(bool enabled);

    /// Whether both commands are there; absent until the first check has come back.
    std::optional<bool> installed() const { return installed_; }
    /// The "Needs two scripts" row shows while the switch is on and a check found a command missing.
    bool showsInstallRow() const { return enabled() && installed_ == false; }
    /// Why adding the commands failed, until the next attempt or a check that finds them.
    const std::optional<std::string>& installError() const { return installError_; }

    /// The group came on screen.
    void appeared();
    /// The application became active again (the user may have added the commands meanwhile).
    void applicationBecameActive();
    /// "Add scripts": installs the default commands, then checks again.
    void addShortcuts();

    /// Called after the switch changed: the "ZozedFocusModeChanged" announcement, which the
    /// application answers with a forced update of the link.
    std::function<void()> onChanged;
    /// Called on the main thread whenever installed() or installError() changed, for the view.
    std::function<void()> onStateChanged;

private:
    void checkIfEnabled();
    void submit(bool install);

    SettingsStore& defaults_;
    std::shared_ptr<const FocusModeCommands> commands_;
    MainThread::Poster poster_;
    std::optional<bool> installed_;
    std::optional<std::string> installError_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<ZozedFocusModeSettings*> alive_;
    SerialQueue queue_;
};

} // namespace quillabode
