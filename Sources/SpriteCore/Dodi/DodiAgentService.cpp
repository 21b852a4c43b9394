/*
 * Publishes the live agent sessions and carries out jumps to them, keeping its own state on the
 * main thread. A folder change, a timer tick or a change of demand leads to refresh, which reads
 * the file's tail and the connections in the background and posts the result back to apply. There
 * the events are folded into the session table, and observers hear of a changed list. A jump goes
 * from focus through startJump to finishJump, which is reached by the result or the deadline,
 * whichever comes first. Posted tasks hold the service weakly, so it can be destroyed while work
 * is under way.
 */
#include "Dodi/DodiAgentService.hpp"

#include "Dodi/ClaudeStatusLineConnector.hpp"
#include "Dodi/DodiAgentConnector.hpp"
#include "Dodi/DodiAgentFiles.hpp"
#include "Dodi/DodiInstallLock.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/SerialQueue.hpp"

#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quillabode {

namespace {

// Guards the pointer below, not the service behind it. Since shared() returns a copy, a caller's
// instance stays alive even if setShared replaces it meanwhile.
std::mutex sharedMutex;
std::shared_ptr<DodiAgentService> sharedService;

} // namespace

std::shared_ptr<DodiAgentService> DodiAgentService::makeStandard(Scheduler& scheduler,
                                                                 std::shared_ptr<DodiAgentJump> jump) {
    auto queue = std::make_shared<SerialQueue>("Quillabode.Dodi.events");
    Environment environment;
    environment.scheduler = &scheduler;
    environment.background = postWhileAlive(queue);
    environment.toMain = [](std::function<void()> task) { MainThread::post(std::move(task)); };
    environment.now = [] { return SystemClock().now().unixSeconds(); };
    environment.support = DodiAgentFiles::standardSupport();
    environment.watch = [](const std::filesystem::path& folder,
                           std::function<void()> changed) -> std::unique_ptr<FolderWatch> {
        return InotifyFolderWatch::make(folder, std::move(changed));
    };
    environment.connections = [] {
        const auto claude = DodiAgentConnector::standard(DodiProvider::claude);
        const auto codex = DodiAgentConnector::standard(DodiProvider::codex);
        Connections result;
        result.claude = claude.connected();
        // The project flag is set only together with the connection, so a disconnected agent
        // cannot report one.
        result.claudeProject = result.claude && claude.includesProject();
        result.codex = codex.connected();
        result.codexProject = result.codex && codex.includesProject();
        return result;
    };
    environment.jumpQueue = jumpThreads();
    environment.jump = std::move(jump);
    // Queued before the service exists, so on the serial queue it comes ahead of the first read.
    environment.background([] { tidyInstalledFiles(); });
    auto service = make(std::move(environment));
    // The service takes over this reference to the queue, and its destructor gives it up.
    service->queue_ = std::move(queue);
    return service;
}

// The steps are independent: an exception while one script is updated is logged and the next one
// is still tried. Failing to get the install lock ends the run before any script is touched.
void DodiAgentService::tidyInstalledFiles() {
    // A connect or disconnect killed half-way leaves temporary copies behind, some of the user's settings.
    ClaudeStatusLineConnector::standard().removeStaleFiles();
    // Without the folder no hook was ever connected, and nothing is made here.
    std::error_code missing;
    if (!std::filesystem::is_directory(DodiAgentFiles::standardSupport(), missing)) return;
    // An optional, so that the constructor can throw inside the try block while the lock, once
    // taken, stays held until the function returns and covers the script updates below.
    std::optional<DodiInstallLock> lock;
    try {
        lock.emplace(DodiAgentFiles::standardSupport());
    } catch (const std::exception& error) {
        Log::info(std::string("Agent scripts not brought up to date: ") + error.what());
        return;
    }
    // Scripts that an earlier version installed keep working but start the slower program; once per start of
    // the application they are brought up to date (an edited script is left alone).
    for (const auto agent : {DodiProvider::claude, DodiProvider::codex}) {
        const auto connector = DodiAgentConnector::standard(agent);
        connector.removeStaleFiles();
        try {
            connector.updateScript();
        } catch (const std::exception& error) {
            Log::info(std::string("Agent hook script not brought up to date: ") + error.what());
        }
    }
    try {
        ClaudeStatusLineConnector::standard().updateScript({DodiAgentFiles::earlierHelper()});
    } catch (const std::exception& error) {
        Log::info(std::string("Status-line script not brought up to date: ") + error.what());
    }
}

std::function<void(std::function<void()>)> DodiAgentService::jumpThreads() {
    return [](std::function<void()> task) {
        try {
            // Nobody joins it: a jump stuck in the kernel (a hung mount) must hold up neither the next jump nor
            // the end of the program. The task holds what it uses itself.
            std::thread([task = std::move(task)] {
                ::pthread_setname_np(::pthread_self(), "Quillabode.Dodi");
                task();
            }).detach();
        } catch (const std::system_error& error) {
            // The jump's deadline then reports it as failed.
            Log::error(std::string("Dodi could not start a jump: ") + error.what());
        }
    };
}

// The constructor is private, so make_shared cannot call it. The object has to be owned by a
// shared_ptr, because the callbacks depend on weak_from_this.
std::shared_ptr<DodiAgentService> DodiAgentService::make(Environment environment) {
    return std::shared_ptr<DodiAgentService>(new DodiAgentService(std::move(environment)));
}

std::shared_ptr<DodiAgentService> DodiAgentService::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedService;
}

void DodiAgentService::setShared(std::shared_ptr<DodiAgentService> service) {
    std::lock_guard lock(sharedMutex);
    sharedService = std::move(service);
}

DodiAgentService::DodiAgentService(Environment environment) : environment_(std::move(environment)) {}

DodiAgentService::~DodiAgentService() {
    timer_.cancel();
    jumpDeadline_.cancel();
    watcher_.reset();
    // The read queue finishes its running task; later tasks find the service gone. Jumps are never waited for.
    queue_.reset();
}

// The list is stored in the order the session table sorted it, so its front is the most urgent
// session.
std::optional<DodiAgentEvent> DodiAgentService::urgent() const {
    if (sessions_.empty()) return std::nullopt;
    return sessions_.front();
}

// Ids count up from 1 and are not reused, so removing an observer a second time cannot hit a later
// one.
int DodiAgentService::addObserver(std::function<void()> observer) {
    const int id = nextObserver_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void DodiAgentService::removeObserver(int id) { observers_.erase(id); }

void DodiAgentService::setDesktop(bool desktop) {
    desktop_ = desktop;
    monitor();
}

void DodiAgentService::setInspected(bool inspected) {
    inspected_ = inspected;
    monitor();
}

// Brings the watch and the timer in line with the two demands. Calling it again is harmless: a
// watcher or timer that already runs is kept, and the call then just causes another read.
void DodiAgentService::monitor() {
    if (!desktop_ && !inspected_) {
        watcher_.reset();
        timer_.cancel();
        // Makes a read under way stale. If it began at revision 4, the count is now 5 and apply
        // discards its result, even when monitoring has started again by then.
        ++revision_;
        // The first read after monitoring resumes counts as a replay again, so events already in
        // the file raise no alert.
        replayed_ = false;
        return;
    }
    if (!watcher_ && environment_.watch) {
        // Private, as the hooks' own folder: it holds the agents' events.
        try {
            // A folder that cannot be made does not end monitoring: the timer still re-reads, and
            // a later call tries again for as long as there is no watcher.
            createFolders(environment_.support, 0700);
        } catch (const FileError&) {
        }
        // A hook killed while it wrote the events file leaves its temporary file behind.
        removeStaleTemporaryFiles(environment_.support / eventsFileName, staleTemporaryFileSeconds, false);
        // The watch's thread hands each batch to the main thread, where the service may be gone.
        auto toMain = environment_.toMain;
        watcher_ = environment_.watch(environment_.support, [weak = weak_from_this(), toMain] {
            if (!toMain) return;
            toMain([weak] {
                if (auto self = weak.lock()) self->refresh();
            });
        });
    }
    // The check keeps repeated assignments of a demand from restarting the 30-second period.
    if (!timer_.isActive() && environment_.scheduler) {
        timer_ = environment_.scheduler->every(rereadInterval, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->refresh();
        });
    }
    refresh();
}

// Runs on the background queue and touches no member. A file that is absent, empty or cannot be
// sought gives no events.
std::vector<DodiAgentEvent> DodiAgentService::readTail(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from hanging if the path names a pipe without a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {};
    std::string block;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size > 0) {
        // A file of 1,000,000 bytes is read from offset 590,400; one of exactly 409,600 bytes is
        // read from its beginning.
        const off_t start = size >= static_cast<off_t>(tailBytes) ? size - static_cast<off_t>(tailBytes) : 0;
        (void)::lseek(fd, start, SEEK_SET);
        block.resize(tailBytes);
        std::size_t filled = 0;
        // One read may deliver less than asked or be interrupted by a signal, so it repeats until
        // the buffer is full or the file ends. Lines appended since the size was taken are picked
        // up while there is room.
        while (filled < tailBytes) {
            const ssize_t n = ::read(fd, block.data() + filled, tailBytes - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            filled += static_cast<std::size_t>(n);
        }
        block.resize(filled);
        // Strictly greater, because a file of exactly tailBytes starts at offset 0 and its first
        // line is whole.
        if (size > static_cast<off_t>(tailBytes)) {
            // The block starts inside a line.
            if (const auto feed = block.find('\n'); feed != std::string::npos) block.erase(0, feed + 1);
        }
    }
    ::close(fd);
    if (block.empty()) return {};
    return DodiAgentEvent::parseLines(block);
}

void DodiAgentService::refresh() {
    if (!desktop_ && !inspected_) return;
    // One read runs at a time. However many requests arrive during it, they set the same flag and
    // lead to a single further read, which sees the file as it is after them.
    if (reading_) {
        pending_ = true;
        return;
    }
    if (!environment_.background) return;
    reading_ = true;
    // What the task needs is copied out here, since it runs on another thread, where members must
    // not be touched and the service may already be gone.
    const std::int64_t revision = revision_;
    const auto file = environment_.support / eventsFileName;
    auto connections = environment_.connections;
    auto toMain = environment_.toMain;
    environment_.background([weak = weak_from_this(), file, revision, connections, toMain] {
        auto events = readTail(file);
        const Connections connected = connections ? connections() : Connections{};
        if (!toMain) return;
        toMain([weak, revision, events = std::move(events), connected] {
            if (auto self = weak.lock()) self->apply(revision, events, connected);
        });
    });
}

// Ends a read on the main thread. The reading flag and the pending request are handled outside the
// revision check, because a stale result must still unblock the next read.
void DodiAgentService::apply(std::int64_t revision, const std::vector<DodiAgentEvent>& events,
                             const Connections& connections) {
    reading_ = false;
    if (revision == revision_ && (desktop_ || inspected_)) {
        const auto isConnected = [&](DodiProvider agent) {
            return agent == DodiProvider::claude ? connections.claude : connections.codex;
        };
        const auto withProject = [&](DodiProvider agent) {
            return agent == DodiProvider::claude ? connections.claudeProject : connections.codexProject;
        };
        // A disconnected agent's sessions are forgotten at once rather than left to expire, and
        // its lines still in the file are filtered out below.
        for (const auto agent : {DodiProvider::claude, DodiProvider::codex})
            if (!isConnected(agent)) state_.clear(agent);
        std::vector<DodiAgentEvent> kept;
        for (const auto& event : events)
            if (isConnected(event.agent)) kept.push_back(event);
        const double now = environment_.now ? environment_.now() : SystemClock().now().unixSeconds();
        const auto alerts = state_.ingest(kept, now);
        auto sessions = state_.sessions(now);
        // Project details are removed from the published copies, while the state keeps the events
        // as they were read.
        for (auto& session : sessions)
            if (!withProject(session.agent)) session = session.excludingProjectMetadata();
        if (sessions != sessions_) {
            sessions_ = std::move(sessions);
            // Iterates over a copy, because an observer may add or remove observers while it is
            // called. The new list is already stored, so observers can read it through sessions().
            const auto observers = observers_;
            for (const auto& [id, observer] : observers)
                observer();
        }
        // Alerts found by the first applied read are old news from the file and are dropped; from
        // the second one on they reach the callback if the meter is on the desktop.
        if (replayed_ && desktop_ && !alerts.empty() && onNeedsYou) onNeedsYou();
        replayed_ = true;
    }
    if (pending_) {
        pending_ = false;
        refresh();
    }
}

// True means the jump was accepted, not that it succeeded; the outcome comes later through
// onJumpFinished.
bool DodiAgentService::focus(const DodiAgentEvent& event) {
    std::optional<std::string> directory;
    if (event.cwd && !event.cwd->empty() && event.cwd->front() == '/') directory = event.cwd;
    const auto target = DodiAgentTarget::choose(event.terminalBundleID, event.tty, directory);
    if (!target || !environment_.jump || !environment_.jumpQueue) return false;
    if (!environment_.jump->reachable(*target)) return false;
    // With jump A under way, asking for B and then C leaves C waiting in place of B.
    if (jumping_) {
        // Only the latest ask waits behind the jump under way.
        nextJump_ = std::make_pair(*target, DodiAgentTarget::canonicalBundleID(event.terminalBundleID.value_or("")));
        return true;
    }
    startJump(*target, DodiAgentTarget::canonicalBundleID(event.terminalBundleID.value_or("")));
    return true;
}

void DodiAgentService::startJump(const DodiAgentTarget& target, const std::string& application) {
    // The id ties the deadline and the result to this jump, so neither can finish a later one.
    const std::int64_t id = ++jumpCount_;
    jumping_ = std::make_pair(id, target);
    // The deadline is armed before the task is handed over, so a jump whose thread could not be
    // started still ends as failed.
    if (environment_.scheduler) {
        jumpDeadline_ = environment_.scheduler->after(jumpDeadline, [weak = weak_from_this(), id] {
            if (auto self = weak.lock()) self->finishJump(id, false);
        });
    }
    auto toMain = environment_.toMain;
    // The task shares ownership of the jump object, which therefore outlives the service if the
    // call is stuck.
    environment_.jumpQueue([weak = weak_from_this(), jump = environment_.jump, target, application, id, toMain] {
        const bool done = jump->jump(target, application);
        if (!toMain) return;
        toMain([weak, id, done] {
            if (auto self = weak.lock()) self->finishJump(id, done);
        });
    });
}

void DodiAgentService::finishJump(std::int64_t id, bool done) {
    // A result after the deadline, or a deadline after the result, is for a jump already finished.
    if (!jumping_ || jumping_->first != id) return;
    // Copied, because the reset below destroys the stored target before the callback receives it.
    const DodiAgentTarget target = jumping_->second;
    jumping_.reset();
    jumpDeadline_.cancel();
    if (onJumpFinished) onJumpFinished(target, done);
    if (nextJump_) {
        const auto next = *nextJump_;
        nextJump_.reset();
        startJump(next.first, next.second);
    }
}

} // namespace quillabode
