#pragma once

#include "Dodi/DodiAgentEvent.hpp"
#include "Dodi/DodiAgentJump.hpp"
#include "Dodi/DodiAgentState.hpp"
#include "Foundation/FolderWatch.hpp"
#include "Foundation/Scheduler.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

class SerialQueue;

/// Keeps the list of live coding-agent sessions current while someone looks (the meter on the desktop or its
/// settings pane): it watches the folder the agents' hooks write the events file into, re-reads the file's
/// tail off the main thread on every change and every 30 seconds, and publishes the sessions, most urgent
/// first. It also jumps to a session, off the main thread. Main thread only.
class DodiAgentService : public std::enable_shared_from_this<DodiAgentService> {
public:
    /// Which agents have the meter's hooks installed, and with the project option.
    struct Connections {
        bool claude = false;
        bool claudeProject = false;
        bool codex = false;
        bool codexProject = false;
        bool operator==(const Connections&) const = default;
    };

    struct Environment {
        /// The 30-second re-read and the jump's deadline.
        Scheduler* scheduler = nullptr;
        /// Runs a read on the service's serial background queue.
        std::function<void(std::function<void()>)> background;
        /// Hands a task back to the main thread (from any thread).
        std::function<void(std::function<void()>)> toMain;
        /// Seconds since 1970, for the session table.
        std::function<double()> now;
        /// The folder the hooks write into; the events file is "agent-events.jsonl" in it.
        std::filesystem::path support;
        /// Opens the folder watch; `changed` may run on any thread. nullptr when the folder cannot be watched.
        std::function<std::unique_ptr<FolderWatch>(const std::filesystem::path&, std::function<void()> changed)> watch;
        /// Asked on the background queue at every read.
        std::function<Connections()> connections;
        /// Runs a jump off the main thread. The service starts one only after the last has ended or passed its
        /// deadline.
        std::function<void(std::function<void()>)> jumpQueue;
        /// The platform's jump; none makes every jump unavailable.
        std::shared_ptr<DodiAgentJump> jump;
    };

    static constexpr double rereadInterval = 30;
    static constexpr std::size_t tailBytes = 409600;
    /// A jump that has not ended by then counts as failed and its late result is ignored.
    static constexpr double jumpDeadline = 5;
    static constexpr const char* eventsFileName = "agent-events.jsonl";

    /// The application's service: the support folder of the agents' hooks, inotify, the standard connectors,
    /// the queue "Quillabode.Dodi.events", `jumpThreads`, MainThread::post and the system clock.
    static std::shared_ptr<DodiAgentService> makeStandard(Scheduler& scheduler, std::shared_ptr<DodiAgentJump> jump);
    static std::shared_ptr<DodiAgentService> make(Environment environment);
    /// What the standard service does once per start, in the background: removes the temporary files that a
    /// killed connect or disconnect left, and brings scripts an earlier version installed up to date.
    static void tidyInstalledFiles();
    /// Runs each jump on a thread of its own that nothing waits for, so a jump stuck past its deadline holds
    /// up neither later jumps nor the end of the program.
    static std::function<void(std::function<void()>)> jumpThreads();
    /// The application's instance, once it has installed one.
    static std::shared_ptr<DodiAgentService> shared();
    static void setShared(std::shared_ptr<DodiAgentService> service);
    ~DodiAgentService();

    /// The live sessions, most urgent first.
    const std::vector<DodiAgentEvent>& sessions() const { return sessions_; }
    std::optional<DodiAgentEvent> urgent() const;
    /// Called when an event newly needs the user while the meter is on the desktop.
    std::function<void()> onNeedsYou;
    /// Told after each jump with whether it was done (false also when its deadline passed first).
    std::function<void(const DodiAgentTarget&, bool done)> onJumpFinished;

    /// Demand from the meter character; every assignment re-evaluates monitoring.
    void setDesktop(bool desktop);
    bool desktop() const { return desktop_; }
    /// Demand from the settings window and the quick actions; every assignment re-evaluates monitoring.
    void setInspected(bool inspected);
    bool inspected() const { return inspected_; }

    /// Reads now, or once more after the read under way.
    void refresh();
    /// Starts a jump to the session off the main thread; false when it has no target or its target cannot be
    /// reached. Never waits for the jump.
    bool focus(const DodiAgentEvent& event);

    /// Told after every change of the published sessions.
    int addObserver(std::function<void()> observer);
    void removeObserver(int id);

    bool isReading() const { return reading_; }
    bool isWatching() const { return watcher_ != nullptr; }
    bool isMonitoring() const { return timer_.isActive(); }
    bool isJumping() const { return jumping_.has_value(); }

    /// The tail of an events file as the service reads it: at most the last `tailBytes`, the partial first line
    /// dropped when the file is longer, then the last 200 lines' events.
    static std::vector<DodiAgentEvent> readTail(const std::filesystem::path& file);

private:
    explicit DodiAgentService(Environment environment);
    void monitor();
    void apply(std::int64_t revision, const std::vector<DodiAgentEvent>& events, const Connections& connections);
    void startJump(const DodiAgentTarget& target, const std::string& application);
    void finishJump(std::int64_t id, bool done);

    Environment environment_;
    std::vector<DodiAgentEvent> sessions_;
    std::unique_ptr<FolderWatch> watcher_;
    Scheduled timer_;
    DodiAgentState state_;
    bool desktop_ = false;
    bool inspected_ = false;
    bool replayed_ = false;
    bool reading_ = false;
    bool pending_ = false;
    std::int64_t revision_ = 0;
    // The jump under way (its id and target), the one asked for meanwhile, and the deadline.
    std::optional<std::pair<std::int64_t, DodiAgentTarget>> jumping_;
    std::optional<std::pair<DodiAgentTarget, std::string>> nextJump_;
    std::int64_t jumpCount_ = 0;
    Scheduled jumpDeadline_;
    std::map<int, std::function<void()>> observers_;
    int nextObserver_ = 1;
    std::shared_ptr<SerialQueue> queue_;
};

} // namespace quillabode
