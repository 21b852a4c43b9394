/*
 * Exercises a service that reads agent events from the tail of a file, keeps a list of sessions,
 * and jumps to the terminal or project an agent runs in. Most tests build a Rig, whose queues hold
 * each task until the test drains them, so a test can look at the state between asking for work
 * and its completion. The usual path is to write event lines, raise a demand with setDesktop or
 * setInspected, drain the reads, then check the sessions and callback counts. Tests of hanging
 * jumps use the standard queues and real threads instead, with only the scheduler still moved by
 * hand. The last tests work on real folders: the change watch, the removal of stale temporary
 * files and the mode of the support folder.
 */
#include "Dodi/DodiAgentService.hpp"

#include "Foundation/MainThread.hpp"
#include "ManualScheduler.hpp"
#include "PostedActions.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

constexpr double start = 1767225600; // 2026-01-01, in seconds since 1970

// Builds one event as a JSON line with its line break. Nothing is escaped, and extra goes in raw
// after the number, so it must be empty or start with a comma.
std::string line(const std::string& agent, const std::string& event, const std::string& session, double ts,
                 const std::string& extra = "") {
    std::ostringstream text;
    // The default of six significant digits would print 1767225600 as 1.76723e+09, so start - 10
    // and start - 1 would become the same time. Fifteen digits keep whole seconds exact.
    text.precision(15);
    text << R"({"agent":")" << agent << R"(","event":")" << event << R"(","session_id":")" << session << R"(","ts":)"
         << ts << extra << "}\n";
    return text.str();
}

// Its lifetime is the measurement: the counter goes up on construction and down on destruction, so
// it shows how many watches the service holds now. The counter is held by reference and must
// outlive the watch.
struct CountingWatch final : FolderWatch {
    explicit CountingWatch(int& counter) : alive(counter) { ++alive; }
    ~CountingWatch() override { --alive; }
    int& alive;
};

struct RecordingJump final : DodiAgentJump {
    std::vector<DodiAgentTarget> jumps;
    bool editorInstalled = true;
    bool result = true;
    bool reachable(const DodiAgentTarget& target) const override {
        // Only a project target depends on the editor being installed; terminal and application
        // targets can be reached either way.
        return target.kind != DodiAgentTarget::Kind::project || editorInstalled;
    }
    // Grows in step with jumps, so the same index in both belongs to the same call.
    std::vector<std::string> applications;
    bool jump(const DodiAgentTarget& target, const std::string& application) override {
        jumps.push_back(target);
        applications.push_back(application);
        return result;
    }
};

// A service over a manual scheduler, a read queue and a jump queue that run only when told, a fake watch
// and connections the test sets.
struct Rig {
    TemporaryFolder folder;
    ManualScheduler scheduler;
    std::deque<std::function<void()>> background;
    std::deque<std::function<void()>> jumpTasks;
    DodiAgentService::Connections connections{true, true, true, true};
    // Watches alive now, while watchesMade only grows. A watch that was made and dropped leaves 0
    // here and 1 there.
    int watches = 0;
    int watchesMade = 0;
    // Counts reads when they are queued, not when they run, so a test sees a read that is still in
    // flight.
    int reads = 0;
    int needsYou = 0;
    std::vector<bool> finished;
    std::shared_ptr<RecordingJump> jump = std::make_shared<RecordingJump>();
    // Declared after the scheduler, queues and counters that its callbacks use. Members are
    // destroyed in reverse order, so the Rig lets go of the service before any of those.
    std::shared_ptr<DodiAgentService> service;
    // A clock separate from the scheduler: advancing the scheduler fires timers but leaves this
    // time, and so the age of every event line, as it was.
    double now = start;

    // The callbacks capture this, so a Rig has to stay where it was built and must not be copied
    // or moved.
    Rig() {
        DodiAgentService::Environment environment;
        environment.scheduler = &scheduler;
        environment.background = [this](std::function<void()> task) {
            ++reads;
            background.push_back(std::move(task));
        };
        environment.toMain = [this](std::function<void()> task) { scheduler.post(std::move(task)); };
        environment.now = [this] { return now; };
        environment.support = folder / "support";
        // The wake callback is dropped, so a change to the file goes unnoticed here. Tests
        // therefore call refresh() themselves after append().
        environment.watch = [this](const std::filesystem::path&,
                                   std::function<void()>) -> std::unique_ptr<FolderWatch> {
            ++watchesMade;
            return std::make_unique<CountingWatch>(watches);
        };
        // Returns the current member at each call, so a test can connect or disconnect an agent
        // between two reads.
        environment.connections = [this] { return connections; };
        environment.jumpQueue = [this](std::function<void()> task) { jumpTasks.push_back(std::move(task)); };
        environment.jump = jump;
        service = DodiAgentService::make(std::move(environment));
        service->onNeedsYou = [this] { ++needsYou; };
        service->onJumpFinished = [this](const DodiAgentTarget&, bool done) { finished.push_back(done); };
    }

    std::filesystem::path events() const { return folder / "support" / DodiAgentService::eventsFileName; }
    // Replaces the whole file and creates the support folder if needed. append() does not create
    // it, so write() or a demand has to come first; otherwise its stream fails to open and the
    // text is silently lost.
    void write(const std::string& text) {
        std::filesystem::create_directories(folder / "support");
        std::ofstream(events(), std::ios::binary | std::ios::trunc) << text;
    }
    void append(const std::string& text) { std::ofstream(events(), std::ios::binary | std::ios::app) << text; }

    // Runs reads until none is left, including a follow-up queued while an earlier one is being
    // finished. Posted work runs after each task, because a result reaches the service through
    // toMain, and that step may queue the next read.
    void finishReads() {
        while (!background.empty()) {
            auto task = std::move(background.front());
            background.pop_front();
            task();
            scheduler.runPosted();
        }
    }
    void finishJumps() {
        while (!jumpTasks.empty()) {
            // Taken off the queue before it runs, since running it or its posted result can add
            // the next jump to the same queue.
            auto task = std::move(jumpTasks.front());
            jumpTasks.pop_front();
            task();
            scheduler.runPosted();
        }
    }
};

// The session and time are fixed because the focus tests depend only on where the agent runs: its
// application, terminal device and folder.
DodiAgentEvent event(std::optional<std::string> bundle, std::optional<std::string> tty = std::nullopt,
                     std::optional<std::string> cwd = std::nullopt) {
    DodiAgentEvent e;
    e.sessionID = "abc";
    e.timestamp = start;
    e.terminalBundleID = std::move(bundle);
    e.tty = std::move(tty);
    e.cwd = std::move(cwd);
    return e;
}

} // namespace

// A refresh alone is not a demand: it must not even create the support folder or leave a timer
// behind.
TEST(DodiAgentService, WithoutDemandNothingIsWatchedOrRead) {
    Rig rig;
    rig.service->refresh();
    EXPECT_EQ(rig.reads, 0);
    EXPECT_EQ(rig.watchesMade, 0);
    EXPECT_FALSE(std::filesystem::exists(rig.folder / "support"));
    EXPECT_EQ(rig.scheduler.activeCount(), 0);
}

TEST(DodiAgentService, DesktopDemandWatchesReadsAndItsEndDropsAReadInFlight) {
    Rig rig;
    rig.write(line("claude", "working", "s1", start - 10));
    rig.service->setDesktop(true);
    EXPECT_TRUE(std::filesystem::is_directory(rig.folder / "support"));
    EXPECT_EQ(rig.watches, 1);
    EXPECT_TRUE(rig.service->isMonitoring());
    // The read is queued at once but has not run, so the session list is filled only after
    // finishReads().
    EXPECT_EQ(rig.reads, 1);
    rig.finishReads();
    ASSERT_EQ(rig.service->sessions().size(), 1u);

    rig.append(line("claude", "working", "s2", start - 5));
    // Queues a read while the demand still holds. It runs only after setDesktop(false), when s2 is
    // already in the file, so a list that stays at one session shows that the result was dropped.
    rig.service->refresh();
    rig.service->setDesktop(false);
    EXPECT_EQ(rig.watches, 0);
    EXPECT_FALSE(rig.service->isMonitoring());
    rig.finishReads();
    EXPECT_EQ(rig.service->sessions().size(), 1u) << "a read that ends after the stop is not applied";

    // Every assignment re-evaluates: a second true adds no second watch or timer.
    rig.service->setDesktop(true);
    rig.service->setDesktop(true);
    EXPECT_EQ(rig.watches, 1);
    EXPECT_EQ(rig.scheduler.activeCount(), 1);
    rig.finishReads();
    // The new start reads the file afresh and finds s2, so the dropped read lost nothing for good.
    EXPECT_EQ(rig.service->sessions().size(), 2u);
}

TEST(DodiAgentService, RefreshesDuringAReadCollapseIntoOne) {
    Rig rig;
    rig.service->setInspected(true);
    ASSERT_EQ(rig.reads, 1);
    for (int i = 0; i < 10; ++i)
        rig.service->refresh();
    EXPECT_EQ(rig.reads, 1);
    rig.finishReads();
    // One read for the demand plus one for all ten refreshes. The follow-up is needed because
    // lines may have been added after the first read looked at the file.
    EXPECT_EQ(rig.reads, 2);
    EXPECT_FALSE(rig.service->isReading());
    // The 30-second timer reads again.
    rig.scheduler.advance(DodiAgentService::rereadInterval);
    EXPECT_EQ(rig.reads, 3);
}

TEST(DodiAgentService, ReadsOnlyTheTailOfALongFile) {
    TemporaryFolder folder;
    const auto file = folder / "events.jsonl";
    // 500,000 bytes. The line under the cut ends in a valid event that starts exactly at the cut: being the
    // rest of a longer line, it must not count.
    const std::string last = line("claude", "working", "last", start);
    // Offset of the first byte that the tail read takes in.
    const std::size_t cut = 500000 - DodiAgentService::tailBytes;
    // The x run, the line break and five z come to cut - 6 + 1 + 5 = cut bytes. The byte just
    // before the cut is thus a z, not a line break, which makes the codex text the end of a longer
    // line.
    std::string text(cut - 6, 'x');
    text += "\nzzzzz";
    ASSERT_EQ(text.size(), cut);
    text += line("codex", "working", "cut", start);
    // Fills up with y so that the last line ends exactly at byte 500,000. The filler is a line of
    // its own and not JSON, so it yields no event. The tail must be long enough for both event
    // lines, or the unsigned subtraction would wrap.
    text += std::string(500000 - last.size() - text.size() - 1, 'y') + "\n";
    text += last;
    ASSERT_EQ(text.size(), 500000u);
    std::ofstream(file, std::ios::binary) << text;

    const auto events = DodiAgentService::readTail(file);
    // Neither the codex text at the cut nor the y filler may count, which leaves the last line
    // alone.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].sessionID, "last");

    EXPECT_TRUE(DodiAgentService::readTail(folder / "missing").empty());
    std::ofstream(folder / "empty", std::ios::binary) << "";
    EXPECT_TRUE(DodiAgentService::readTail(folder / "empty").empty());
    // A short file keeps its first line.
    std::ofstream(folder / "short", std::ios::binary) << last;
    EXPECT_EQ(DodiAgentService::readTail(folder / "short").size(), 1u);
}

TEST(DodiAgentService, OnlyConnectedAgentsAndTheirProjectChoice) {
    Rig rig;
    const std::string where = R"(,"cwd":"/home/ann/shop","tty":"/dev/pts/3","terminal_bundle_id":"org.gnome.Terminal")";
    rig.write(line("claude", "working", "c1", start - 10, where) + line("codex", "working", "x1", start - 9, where));
    rig.service->setDesktop(true);
    rig.finishReads();
    ASSERT_EQ(rig.service->sessions().size(), 2u);

    // Codex disconnected: its sessions go and its lines are ignored; Claude without the project option.
    rig.connections = {true, false, false, false};
    // This would normally call onNeedsYou, being fresh and read under desktop demand. The count of
    // 0 below shows that a disconnected agent is filtered out before anyone is told.
    rig.append(line("codex", "needs_you", "x2", start - 1, where));
    rig.service->refresh();
    rig.finishReads();
    ASSERT_EQ(rig.service->sessions().size(), 1u);
    const auto& claude = rig.service->sessions()[0];
    EXPECT_EQ(claude.agent, DodiProvider::claude);
    // The file still holds the folder and terminal of c1. Without the project option they are left
    // out of the session, while the application's id stays.
    EXPECT_FALSE(claude.cwd);
    EXPECT_FALSE(claude.tty);
    EXPECT_EQ(claude.terminalBundleID, "org.gnome.Terminal");
    EXPECT_EQ(rig.needsYou, 0);
}

TEST(DodiAgentService, NeedsYouIsToldOnceForFreshLinesOnTheDesktopOnly) {
    Rig rig;
    rig.write(line("claude", "needs_you", "old", start - 30));
    int changes = 0;
    rig.service->addObserver([&] { ++changes; });
    rig.service->setDesktop(true);
    rig.finishReads();
    EXPECT_EQ(rig.needsYou, 0) << "lines already there when monitoring starts only catch up";
    // Catching up still publishes the new session to observers; only the needs-you call is held
    // back.
    EXPECT_EQ(changes, 1);

    rig.append(line("claude", "needs_you", "fresh", start - 1));
    rig.service->refresh();
    rig.finishReads();
    EXPECT_EQ(rig.needsYou, 1);
    rig.service->refresh();
    rig.finishReads();
    EXPECT_EQ(rig.needsYou, 1) << "the same line read again";
    EXPECT_EQ(changes, 2) << "a read that changes nothing publishes nothing";

    // While only the settings pane looks, nothing is told.
    rig.service->setDesktop(false);
    rig.service->setInspected(true);
    // Drained before the next line is appended, so the catch-up read is over and "other" counts as
    // fresh. The silence that follows can then come only from the lack of desktop demand.
    rig.finishReads();
    rig.append(line("codex", "needs_you", "other", start));
    rig.service->refresh();
    rig.finishReads();
    EXPECT_EQ(rig.needsYou, 1);
}

// Each case pairs an event with what focus() should return and the target it should pick; no
// target means that no jump may run. A terminal device without an application id is refused even
// with a folder. A project whose editor is not installed is refused rather than turned into an
// application target, whereas a relative folder does fall back to the application.
TEST(DodiAgentService, FocusChoosesTheTargetAndNeverRunsTheJumpOnTheCallingThread) {
    struct Case {
        const char* name;
        DodiAgentEvent event;
        bool editorInstalled;
        bool started;
        std::optional<DodiAgentTarget> target;
    };
    const Case cases[] = {
        {"terminal", event("org.invisible-island.xterm", "/dev/pts/4"), true, true,
         DodiAgentTarget::terminal("/dev/pts/4")},
        {"no bundle", event(std::nullopt, "/dev/pts/4", "/home/ann/shop"), true, false, std::nullopt},
        {"editor project", event("com.microsoft.VSCode", std::nullopt, "/home/ann/shop"), true, true,
         DodiAgentTarget::project("com.microsoft.VSCode", "/home/ann/shop")},
        {"editor missing", event("com.microsoft.VSCode", std::nullopt, "/home/ann/shop"), false, false, std::nullopt},
        {"relative folder", event("com.microsoft.VSCode", std::nullopt, "shop"), true, true,
         DodiAgentTarget::application("com.microsoft.VSCode")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Has to be set before focus(), which already refuses a project that cannot be reached.
        rig.jump->editorInstalled = c.editorInstalled;
        EXPECT_EQ(rig.service->focus(c.event), c.started);
        EXPECT_TRUE(rig.jump->jumps.empty()) << "the jump waits for its own queue";
        rig.finishJumps();
        if (c.target) {
            ASSERT_EQ(rig.jump->jumps.size(), 1u);
            EXPECT_EQ(rig.jump->jumps[0], *c.target);
            // Every case with a target also has an application id, so reading the optional is
            // valid here.
            EXPECT_EQ(rig.jump->applications[0], *c.event.terminalBundleID);
            EXPECT_EQ(rig.finished, std::vector<bool>{true});
        } else {
            EXPECT_TRUE(rig.jump->jumps.empty());
        }
    }
}

TEST(DodiAgentService, AJumpPastItsDeadlineFailsAndOnlyTheLatestAskWaits) {
    Rig rig;
    const auto a = event("org.invisible-island.xterm", "/dev/pts/1");
    const auto b = event("org.invisible-island.xterm", "/dev/pts/2");
    const auto c = event("org.invisible-island.xterm", "/dev/pts/3");
    EXPECT_TRUE(rig.service->focus(a));
    EXPECT_TRUE(rig.service->isJumping());
    // True here means accepted, not started: the jump to a is still pending, so b waits and is
    // then replaced by c.
    EXPECT_TRUE(rig.service->focus(b));
    EXPECT_TRUE(rig.service->focus(c));
    rig.scheduler.advance(DodiAgentService::jumpDeadline);
    // The jump queue has not run yet, so this failure comes from the deadline timer alone.
    EXPECT_EQ(rig.finished, std::vector<bool>{false});
    // The late result of the first is ignored; the latest ask runs next, the middle one never.
    rig.finishJumps();
    // The two are a and c. The task for a was already queued and still runs late, but its success
    // adds nothing to finished, which gains only the result for c.
    ASSERT_EQ(rig.jump->jumps.size(), 2u);
    EXPECT_EQ(rig.jump->jumps[1], DodiAgentTarget::terminal("/dev/pts/3"));
    EXPECT_EQ(rig.finished, (std::vector<bool>{false, true}));
    EXPECT_FALSE(rig.service->isJumping());
}

// The standard queues with a jump that hangs until released: focus returns while it hangs, and the main
// thread's work goes on.
TEST(DodiAgentService, AHangingJumpNeverHoldsTheCaller) {
    // The mutex guards both flags. Waiting on the condition releases it, so the test can look at
    // entered and set released while the jump hangs.
    struct HangingJump final : DodiAgentJump {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        bool reachable(const DodiAgentTarget&) const override { return true; }
        bool jump(const DodiAgentTarget&, const std::string&) override {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            // Bounded, so that a test that stops early does not leave this thread waiting for
            // ever.
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
            return released;
        }
    };
    auto hanging = std::make_shared<HangingJump>();
    ManualScheduler scheduler;
    auto service = DodiAgentService::makeStandard(scheduler, hanging);
    EXPECT_TRUE(service->focus(event("org.invisible-island.xterm", "/dev/pts/7")));
    {
        std::unique_lock lock(hanging->mutex);
        // Makes sure that the jump is really under way before the checks. The predicate also
        // covers a notification sent before this wait began.
        hanging->changed.wait_for(lock, std::chrono::seconds(60), [&] { return hanging->entered; });
        EXPECT_TRUE(hanging->entered);
        EXPECT_FALSE(hanging->released) << "focus returned while the jump still hangs";
    }
    EXPECT_TRUE(service->isJumping());
    bool failed = false;
    service->onJumpFinished = [&](const DodiAgentTarget&, bool done) { failed = !done; };
    // The deadline belongs to the manual scheduler, so it passes without any real waiting while
    // the jump's thread still hangs.
    scheduler.advance(DodiAgentService::jumpDeadline);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(service->isJumping());
    {
        std::lock_guard lock(hanging->mutex);
        hanging->released = true;
    }
    hanging->changed.notify_all();
    // Dropped here while the scheduler and failed still exist. As failed is declared after the
    // service, it would otherwise be destroyed first, with the callback still referring to it.
    service.reset();
}

// A jump stuck for good (a pipe or a hung mount where a desktop file was expected): once its deadline has
// passed, the next jump runs at once, and the service ends without waiting for the stuck one.
TEST(DodiAgentService, AStuckJumpHoldsUpNeitherTheNextJumpNorTheEnd) {
    struct StuckJump final : DodiAgentJump {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        bool returned = false;
        bool reachable(const DodiAgentTarget&) const override { return true; }
        bool jump(const DodiAgentTarget& target, const std::string&) override {
            // Only the first target gets stuck; any other succeeds at once, which lets the second
            // jump finish while the first still hangs.
            if (target.tty != "/dev/pts/7") return true;
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            // Has no time limit, so the test must set released on its way out or this thread never
            // ends.
            changed.wait(lock, [&] { return released; });
            returned = true;
            changed.notify_all();
            return false;
        }
    };
    PostedActions main;
    // Results from the jump threads now collect in main and take effect only when the test calls
    // runPending(), on the test's own thread.
    MainThread::setPoster(main.poster());
    auto stuck = std::make_shared<StuckJump>();
    ManualScheduler scheduler;
    auto service = DodiAgentService::makeStandard(scheduler, stuck);
    std::vector<bool> finished;
    service->onJumpFinished = [&](const DodiAgentTarget&, bool done) { finished.push_back(done); };
    EXPECT_TRUE(service->focus(event("org.invisible-island.xterm", "/dev/pts/7")));
    {
        std::unique_lock lock(stuck->mutex);
        EXPECT_TRUE(stuck->changed.wait_for(lock, std::chrono::seconds(60), [&] { return stuck->entered; }));
    }
    scheduler.advance(DodiAgentService::jumpDeadline);
    EXPECT_EQ(finished, std::vector<bool>{false});

    // Counted before each run: the jump's thread may post at any moment.
    std::size_t seen = main.postedCount();
    EXPECT_TRUE(service->focus(event("org.invisible-island.xterm", "/dev/pts/8")));
    // Ends with the second result, or when 60 seconds bring no new post. Were seen taken after
    // runPending(), a post arriving in between would be counted but not run, and the loop would
    // wait for one more that never comes.
    while (finished.size() < 2 && main.waitForPosted(seen + 1, 60)) {
        seen = main.postedCount();
        main.runPending();
    }
    EXPECT_EQ(finished, (std::vector<bool>{false, true})) << "the next jump waited behind the stuck one";

    // Ends the service on another thread, so an end that blocks shows up as a timeout instead of
    // hanging the test.
    auto ending = std::async(std::launch::async, [&] { service.reset(); });
    const bool ended = ending.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // An expectation rather than an assertion: even on failure the test must go on to release the
    // stuck jump, or waiting for ending would never return.
    EXPECT_TRUE(ended) << "the end waited for the stuck jump";
    // Taken before the release, so the late result of the stuck jump is the post that brings the
    // count to posted + 1.
    const std::size_t posted = main.postedCount();
    {
        std::lock_guard lock(stuck->mutex);
        stuck->released = true;
    }
    stuck->changed.notify_all();
    ending.wait();
    // Its late result still goes to the main thread, where it finds the service gone.
    EXPECT_TRUE(main.waitForPosted(posted + 1, 60));
    main.runPending();
    EXPECT_EQ(finished.size(), 2u);
    // The poster is set globally and leads to main, so it is removed before main goes out of
    // scope.
    MainThread::setPoster(nullptr);
}

TEST(DodiAgentService, TheFolderWatchWakesOnAnAtomicReplacement) {
    TemporaryFolder folder;
    std::mutex mutex;
    std::condition_variable changed;
    int wakes = 0;
    // The callback may come from another thread, so wakes is changed under the mutex. One wake is
    // enough for the test, since writing and renaming can cause several.
    auto watch = InotifyFolderWatch::make(folder.path(), [&] {
        std::lock_guard lock(mutex);
        ++wakes;
        changed.notify_all();
    });
    ASSERT_TRUE(watch);
    std::ofstream(folder / "agent-events.jsonl.tmp") << "x\n";
    std::filesystem::rename(folder / "agent-events.jsonl.tmp", folder / "agent-events.jsonl");
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return wakes > 0; }));
    }
    watch.reset();
    EXPECT_FALSE(InotifyFolderWatch::make(folder / "missing", [] {}));
    EXPECT_FALSE(InotifyFolderWatch::make(folder / "agent-events.jsonl", [] {})) << "a file is not a folder";
}

TEST(DodiAgentService, WatchingRemovesTheEventsFilesStaleTemporaryFiles) {
    Rig rig;
    const auto support = rig.folder / "support";
    writeText(support / ".agent-events.jsonl.Ab12Cd", "{");
    // The old modification time is what marks this file as abandoned. The other one has the same
    // kind of name but a recent time, and has to stay.
    setModifiedAgo(support / ".agent-events.jsonl.Ab12Cd", 120);
    writeText(support / ".agent-events.jsonl.Xy34Zw", "{"); // a hook may be writing it now
    rig.service->setDesktop(true);
    // No queued task has run at this point, so the removal happens within setDesktop() itself and
    // not as part of a read.
    EXPECT_FALSE(std::filesystem::exists(support / ".agent-events.jsonl.Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(support / ".agent-events.jsonl.Xy34Zw"));
}

// Connects and disconnects killed half-way leave temporary files that no later connect may ever remove: each
// start of the application removes those of ours that are old enough, and nothing else.
TEST(DodiAgentService, EachStartRemovesTheInstallersStaleTemporaryFiles) {
    for (const bool supportFolder : {true, false}) {
        SCOPED_TRACE(supportFolder ? "with the meter's folder" : "without the meter's folder");
        TemporaryHome home;
        const auto claude = home.path() / ".claude";
        const auto support = home.path() / ".local/share/Quillabode";
        // Each path goes with whether it must be removed. The kept ones are near misses: a further
        // ending after the random part, or a temporary file of a target that is not the
        // installer's.
        std::vector<std::pair<std::filesystem::path, bool>> files = {
            {claude / ".settings.json.Ab12Cd", true},
            {claude / ".settings.json.quillabode-backup.Xy34Zw", true},
            {claude / "scripts" / ".quillabode-statusline.sh.Qr56St", true},
            {claude / ".settings.json.Ab12Cd.kept", false},
            {claude / ".credentials.json.Ab12Cd", false},
        };
        if (supportFolder) {
            files.insert(files.end(), {{support / ".dodi-claude-hook.sh.Ab12Cd", true},
                                       {support / ".dodi-claude-hooks-backup.json.Xy34Zw", true},
                                       {support / ".dodi-codex-hook.sh.Qr56St", true},
                                       {support / ".dodi-codex-hooks-backup.json.Qr56St", true},
                                       {support / ".notes.txt.Ab12Cd", false}});
        }
        for (const auto& [file, removed] : files) {
            writeText(file, "partial");
            setModifiedAgo(file, 120);
        }
        writeText(claude / ".settings.json.Fresh1", "partial"); // may be written right now
        DodiAgentService::tidyInstalledFiles();
        for (const auto& [file, removed] : files)
            EXPECT_EQ(std::filesystem::exists(file), !removed) << file;
        EXPECT_TRUE(std::filesystem::exists(claude / ".settings.json.Fresh1"));
        // Without a support folder the tidying must pass over it and not create it.
        EXPECT_EQ(std::filesystem::exists(support), supportFolder);
    }
}

TEST(DodiAgentService, TheFolderItMakesForTheEventsIsPrivate) {
    Rig rig;
    // The folder must not exist beforehand, or the mode checked below would be that of whoever
    // made it.
    ASSERT_FALSE(std::filesystem::exists(rig.folder / "support"));
    rig.service->setDesktop(true);
    struct stat info {};
    ASSERT_EQ(::stat((rig.folder / "support").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0700 gives the owner full
    // access and group and others none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}
