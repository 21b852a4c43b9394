#pragma once

#include "Focus/FocusModeCommands.hpp"
#include "Focus/FocusModeLink.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/ProcessRunner.hpp"
#include "Foundation/SerialQueue.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace quillabode {

class SettingsStore;

struct ZozedFocusModeOptions {
    /// How long one command may run before its process group is ended.
    double commandTimeout = 20;
    /// How long quitting may wait for the link in total, queued commands included.
    double quitBudget = 20;
};

/// Turns Do Not Disturb on while the focus light focuses and off again afterwards, through the two
/// Focus commands. It remembers in "zozed.focusMode.owned" whether it turned Do Not Disturb on
/// itself, so it only ever turns off what it turned on. Commands run one after another on the serial
/// queue "zozed.focus-mode"; their results come back on the main thread.
class ZozedFocusMode {
public:
    /// Posted (by the settings switch) when the user turns the link on or off.
    static constexpr std::string_view changed = "ZozedFocusModeChanged";
    static constexpr std::string_view enabledKey = "zozed.focusMode.enabled";
    static constexpr std::string_view ownedKey = "zozed.focusMode.owned";
    static constexpr std::string_view queueLabel = "zozed.focus-mode";

    ZozedFocusMode(SettingsStore& defaults, std::shared_ptr<const FocusModeCommands> commands,
                   MainThread::Poster poster = MainThread::poster(), ZozedFocusModeOptions options = {});
    /// Ends a running command and drops queued ones; waits only for the running one to end.
    ~ZozedFocusMode();
    ZozedFocusMode(const ZozedFocusMode&) = delete;
    ZozedFocusMode& operator=(const ZozedFocusMode&) = delete;

    /// Brings Do Not Disturb in line with the focusing state. Without force, a state equal to the
    /// last one does nothing. Main thread.
    void update(bool focusing, bool force);

    /// At quit: turns off a Do Not Disturb the link owns, and one whose off command was still on
    /// its way. Blocks for at most quitBudget seconds in total: commands still queued are dropped
    /// and a running one is ended first. When the off command fails, the link keeps owning Do Not
    /// Disturb, so the next launch turns it off. The link does nothing afterwards. Main thread.
    void releaseForQuit();

    /// The focusing state last passed in; absent until the first update.
    std::optional<bool> lastFocusing() const { return lastFocusing_; }

private:
    /// What the queue has got through, written by the commands as they end.
    struct Progress {
        std::mutex mutex;
        std::uint64_t generation = 0;
        bool succeeded = false;
    };

    void finished(std::uint64_t generation, FocusModeLink::Command command, bool succeeded);

    SettingsStore& defaults_;
    std::shared_ptr<const FocusModeCommands> commands_;
    MainThread::Poster poster_;
    ZozedFocusModeOptions options_;
    std::optional<bool> lastFocusing_;
    /// Counts issued commands; a result whose count is no longer current has been overtaken.
    std::uint64_t generation_ = 0;
    std::optional<FocusModeLink::Command> lastIssued_;
    std::shared_ptr<Progress> progress_;
    bool released_ = false;
    /// Shared with queued commands, so quitting and destruction can end the one that runs.
    std::shared_ptr<ProcessCancellation> cancellation_;
    /// Results hold this weakly and do nothing once the link is gone.
    std::shared_ptr<ZozedFocusMode*> alive_;
    SerialQueue queue_;
};

} // namespace quillabode
