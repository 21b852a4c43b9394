/*
 * Exercises a controller that lists listening processes, desktop apps and containers in a panel
 * and can stop them, with fakes in place of the kernel probe, desktop, container engine, network
 * and clock. WatchRig wires these up and activates the controller, so a test starts with its first
 * poll already queued. From there a test edits what the fakes report, advances the scheduler to
 * make timers fire, and calls settle() to run the queued background work and deliver its results.
 * Checks read either the controller's rows() or the widgets of its panel; the two differ while a
 * pointer resting on the panel holds the list still.
 */
#include "Characters/BubblePlacement.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "DevWatch/DevWatchController.hpp"
#include "DevWatch/DevWatchHTTP.hpp"
#include "DevWatch/DevWatchPanel.hpp"
#include "DevWatch/DevWatchRowView.hpp"
#include "Foundation/SettingsStore.hpp"

#include "FakeDevWatch.hpp"
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"
#include "TestPacks.hpp"
#include "TestSupport.hpp"

#include <QLabel>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <map>

using namespace quillabode;
using namespace quillabode::testing;
using Strings = std::vector<std::string>;

namespace {

constexpr std::uint32_t user = 501;

// Builds a process whose start time is a fixed instant plus its pid in microseconds, so pid 900
// starts at 1700000000000900. Two calls with the same pid therefore yield the same identity, and a
// test imitates a reused pid by changing the start time. An empty executable becomes /usr/bin/
// followed by the name.
DevWatchProcess process(std::int32_t pid, const std::string& name, const std::string& folder,
                        const std::string& executable = "") {
    DevWatchProcess p;
    p.identity = {pid, user, 1'700'000'000'000'000ULL + std::uint64_t(pid)};
    p.name = name;
    p.executablePath = executable.empty() ? "/usr/bin/" + name : executable;
    p.workingDirectory = folder;
    return p;
}

DevWatchListener listener(const DevWatchProcess& p, std::uint16_t port) { return {p, port}; }

struct WatchRig {
    // Members are destroyed in reverse order, so the fakes declared here outlive the rig's own
    // pointers to runtime and watch, which are built from them. Keep the two controllers below the
    // fakes.
    MemorySettingsStore defaults;
    // The clock starts 660 seconds after the base instant used by process(). A process from that
    // helper is thus just under eleven minutes old when a test begins.
    ManualScheduler scheduler{Date::fromUnix(1'700'000'660)};
    FakeScreens screens;
    FakePointer pointer;
    TemporaryFolder folder;
    FakeDevWatchPlatform platform;
    std::shared_ptr<ManifestCharacterController> runtime;
    std::shared_ptr<DevWatchController> watch;
    int sessionEnds = 0;

    // Takes the poses drawn into the character pack and, for some of them, the columns their art
    // covers. When it returns, the controller is active and its first poll waits in the background
    // queue, not yet run; tests that want a particular first result set the probe's snapshot
    // before calling settle().
    explicit WatchRig(std::vector<std::string> poses = {"idle", "blink"},
                      const std::map<std::string, std::pair<int, int>>& columns = {}) {
        auto pack = TestPack::make(folder / "packs", "devwatch", {CharacterManifest::Behaviour::idle}, poses, columns);
        // One manual scheduler fills both scheduler places here, and again in the environment
        // handed to the watch controller below, so a single advance() moves time for the character
        // and its ability together.
        ManifestCharacterController::Environment environment{
            defaults, scheduler, scheduler, screens, pointer, [] { return false; }, folder / "Application Support"};
        runtime =
            std::make_shared<ManifestCharacterController>(Companion(pack->manifest(), pack), std::move(environment),
                                                          std::make_unique<RecordingPanelWindow>(false, 1));
        watch = std::make_shared<DevWatchController>(runtime,
                                                     platform.environment(scheduler, scheduler, screens, defaults));
        // The ability is attached and its close callbacks are set before the runtime is activated,
        // because activation is what enables the ability and starts its polling.
        runtime->setAbility(watch);
        // The application's panel-close sequence.
        watch->onClose = [this] { watch->dismissPanel(); };
        watch->onDismiss = [this] { watch->dismissPanel(); };
        runtime->prepareForActivation();
        runtime->activate();
    }
    // The destructor body runs before any member is destroyed, so the panel is taken off screen
    // while the controllers and fakes behind it still exist.
    ~WatchRig() { watch->panel().orderOut(); }
    FakeDevWatchProbe& probe() { return *platform.probe; }
    /// Runs the background work and hands its results to the main thread, until both are quiet.
    void settle() {
        // Delivering a result may queue more background work, so one pass is not enough. A round
        // that ran nothing and left the queue empty ends the loop, and the limit of 20 keeps work
        // that requeues itself from hanging the test. The clock is not advanced here, so timers
        // due later stay pending.
        for (int i = 0; i < 20; ++i) {
            const int ran = platform.runBackground();
            scheduler.runPosted();
            if (ran == 0 && platform.background.empty()) return;
        }
    }
    // open() itself queues work, and settling afterwards brings in the poll results, so the caller
    // sees a panel filled from the probe's present snapshot.
    void openPanel() {
        watch->open();
        settle();
    }
    /// A process that listens and that the kernel still shows.
    void serve(const DevWatchProcess& p, std::uint16_t port) {
        // The same fact is stored in two places on purpose. The snapshot is what a poll reports,
        // while processes and ports answer the check made just before an action. Tests change the
        // second without the first to imitate a process that changed after its row was drawn.
        // Calling this again for the same pid adds another port. It does not mark the enumeration
        // as successful; the test has to do that.
        probe().snapshot.listeners.push_back(listener(p, port));
        probe().processes[p.identity.pid] = p;
        probe().ports[p.identity.pid].insert(port);
    }
    // Undoes serve() in the snapshot and in the kernel tables alike. CPU usages are left in place,
    // so a test that needs them gone clears them itself.
    void vanish(std::int32_t pid) {
        probe().processes.erase(pid);
        probe().ports.erase(pid);
        std::erase_if(probe().snapshot.listeners,
                      [&](const DevWatchListener& l) { return l.process.identity.pid == pid; });
    }
    std::vector<DevWatchPanelRow> rows() { return watch->rows(); }
    // Looks for an exact title without any button text, first in a top-level row and then among
    // that row's children, one level deep. The result is a copy taken from a freshly built list,
    // so its action can be run after that list is gone. Each call sees the controller's present
    // state, not what the panel has drawn.
    std::optional<DevWatchPanelRow> row(const std::string& title) {
        for (const auto& r : rows()) {
            if (r.title == title) return r;
            if (r.children)
                for (const auto& child : *r.children)
                    if (child.title == title) return child;
        }
        return std::nullopt;
    }
    // Flattens the top-level rows into strings that also carry the button: "Process list
    // unavailable [Retry]" is enabled, "[Retry off]" is disabled, and a row without a button is
    // its bare title. Children are not included.
    Strings titles() {
        Strings result;
        for (const auto& r : rows())
            result.push_back(r.title + (r.actionTitle ? " [" + *r.actionTitle + (r.enabled ? "]" : " off]") : ""));
        return result;
    }
    DevWatchPanelView& view() { return *watch->panel().controls; }
    /// Presses the panel's proceed button of the question shown now.
    void proceed() {
        // A failed ASSERT returns from this helper alone, not from the calling test. It does keep
        // the next line from reaching for buttons when no question is shown.
        ASSERT_TRUE(view().confirming());
        view().confirmationButtons()->proceed()->click();
    }
};

// A successful sample that found nothing, which the panel reports as "Nothing running". A failed
// enumeration gives a different row, so the flag matters even when the listener list is empty.
DevWatchSnapshot enumerated() {
    DevWatchSnapshot snapshot;
    snapshot.enumerationSucceeded = true;
    snapshot.sampledAt = 1000;
    return snapshot;
}

} // namespace

// Activation has already queued one poll by the time the rig is built, and with the panel closed
// the next follows after 30 seconds. Deactivating while a poll is queued must discard its result,
// clear the snapshot and leave no timer behind.
TEST(DevWatchController, ActivationPollsOnceAndDeactivationStopsEverything) {
    WatchRig rig;
    EXPECT_TRUE(rig.watch->enabled());
    EXPECT_TRUE(rig.watch->inFlight());
    EXPECT_EQ(rig.watch->pollInterval(), 30);
    rig.probe().snapshot = enumerated();
    rig.settle();
    EXPECT_FALSE(rig.watch->inFlight());
    EXPECT_EQ(rig.probe().resets, 1);
    EXPECT_EQ(rig.probe().samples, 1);
    EXPECT_EQ(rig.watch->currentStatus(), "CPU calm");
    EXPECT_EQ(rig.watch->currentPose(), "idle");

    // A poll while one is in flight does nothing.
    rig.scheduler.advance(30);
    // The timer has just started a poll, so this explicit call comes second. The queue still
    // holding a single job shows that polls do not pile up.
    rig.watch->poll();
    EXPECT_EQ(rig.platform.background.size(), 1u);
    rig.settle();

    rig.scheduler.advance(30);
    EXPECT_TRUE(rig.watch->inFlight());
    rig.watch->deactivate();
    rig.settle();
    EXPECT_FALSE(rig.watch->inFlight());
    EXPECT_FALSE(rig.watch->snapshot().has_value());
    EXPECT_FALSE(rig.watch->pollScheduled());
    EXPECT_EQ(rig.watch->currentStatus(), "Dev watch");
    EXPECT_EQ(rig.watch->currentPose(), "idle");
    // Counted after settling, because the job queued before deactivation may still have run and
    // sampled. The 120 seconds that follow would cover four polls at the 30 second interval.
    const int samples = rig.probe().samples;
    rig.scheduler.advance(120);
    rig.settle();
    EXPECT_EQ(rig.probe().samples, samples);
}

// Opening shortens the poll interval from 30 to 5 seconds and starts the network line; closing
// reverses both. Closing also voids a poll under way, since its result belongs to the panel state
// that has just ended.
TEST(DevWatchController, OpeningPollsFasterWithANetworkLineAndClosingSlowsDown) {
    WatchRig rig;
    rig.settle();
    rig.openPanel();
    EXPECT_TRUE(rig.watch->panelVisible());
    EXPECT_EQ(rig.watch->pollInterval(), 5);
    EXPECT_TRUE(rig.watch->networkRunning());
    EXPECT_EQ(rig.platform.network->starts, 1);

    // A result whose token a panel close voided is dropped, and a new poll takes its place at once.
    rig.scheduler.advance(5);
    ASSERT_TRUE(rig.watch->inFlight());
    rig.probe().snapshot = enumerated();
    rig.probe().snapshot.listeners.push_back(listener(process(900, "node", "/home/ann/shop"), 3000));
    // Runs the job without runPosted(), leaving a finished result on its way to the main thread.
    // Closing the panel at this point creates the narrow case under test, which settle() would
    // skip over.
    rig.platform.runBackground();
    rig.watch->dismissPanel();
    rig.scheduler.runPosted();
    // The snapshot still holds the earlier sample, without the server on port 3000. That server
    // appears only after the replacement poll, already in flight on the next line, has been
    // settled.
    EXPECT_FALSE(rig.watch->snapshot()->listeners.size() == 1);
    EXPECT_TRUE(rig.watch->inFlight());
    rig.settle();
    EXPECT_EQ(rig.watch->snapshot()->listeners.size(), 1u);
    EXPECT_EQ(rig.watch->pollInterval(), 30);
    EXPECT_FALSE(rig.watch->networkRunning());
    EXPECT_EQ(rig.watch->networkStatus(), "");
}

TEST(DevWatchController, NetworkLine) {
    WatchRig rig;
    rig.openPanel();
    auto& network = *rig.platform.network;
    EXPECT_EQ(rig.watch->networkStatus(), "Network unavailable");

    // A rate needs two samples to compare, so the first one reads as 0.0 Mb/s in both directions.
    // It is reused further down as the sample that is ready while a question is open.
    DevWatchNetworkSample first;
    first.interfaces["eth0#2"] = {1000, 1000};
    first.sampledAt = 1000;
    network.nextSample = first;
    network.update(true);
    EXPECT_EQ(rig.watch->networkStatus(), "\u2193 0.0 Mb/s  \u2191 0.0 Mb/s");
    network.update(false);
    EXPECT_EQ(rig.watch->networkStatus(), "Offline");
    EXPECT_EQ(rig.view().statusLabel()->text().toStdString(), "Offline");
    // A sample that lists no interfaces reads as "Offline" even when the update itself reports a
    // connection.
    network.nextSample = DevWatchNetworkSample{};
    network.update(true);
    EXPECT_EQ(rig.watch->networkStatus(), "Offline");

    // An update from a line that was stopped and started again counts no more.
    const auto stale = network.update;
    rig.watch->dismissPanel();
    // With no sample to give, the reopened line says "Network unavailable". The old callback is
    // then called with false, which would turn the text into "Offline" if it still counted.
    network.nextSample.reset();
    rig.openPanel();
    stale(false);
    EXPECT_EQ(rig.watch->networkStatus(), "Network unavailable");

    // While a question is asked the line goes on, but the status field is left alone.
    DevWatchProcess node = process(900, "node", "/home/ann/shop");
    rig.serve(node, 3000);
    rig.probe().snapshot.enumerationSucceeded = true;
    rig.watch->poll();
    rig.settle();
    // The question borrows the status label for the port and folder of the server it asks about.
    // Two seconds later a fresh sample is ready, yet the label must keep that text, or the user
    // would lose sight of what is about to be stopped.
    rig.watch->actions().confirm(listener(node, 3000), false);
    network.nextSample = first;
    rig.scheduler.advance(2);
    EXPECT_EQ(rig.view().statusLabel()->text().toStdString(), ":3000 \u00b7 ~/shop");
}

// Follows the list through its states in order: no sample yet, a failed enumeration, an empty
// success, and then servers, busy processes and app helpers. Each step builds on the one before,
// so the order of the blocks matters.
TEST(DevWatchController, RowsFromTheSnapshot) {
    WatchRig rig;
    EXPECT_EQ(rig.titles(),
              (Strings{"DEV SERVERS", "Reading your processes\u2026", "APPS", "Force quit an app\u2026"}));

    rig.probe().snapshot.enumerationSucceeded = false;
    rig.settle();
    EXPECT_EQ(rig.titles(), (Strings{"Process list unavailable [Retry]"}));
    // The poll is queued but not run, so the failure row remains while its Retry button is
    // disabled. A second press therefore has nothing to start.
    rig.watch->poll();
    EXPECT_EQ(rig.titles(), (Strings{"Process list unavailable [Retry off]"}));
    rig.settle();

    rig.probe().snapshot = enumerated();
    rig.watch->poll();
    rig.settle();
    EXPECT_EQ(rig.titles(), (Strings{"DEV SERVERS", "Nothing running", "APPS", "Force quit an app\u2026"}));
    EXPECT_EQ(rig.row("Nothing running")->detail, "Start a dev server and it shows up here.");

    const auto node = process(900, "node", "/home/ann/shop");
    // This one runs in the home folder itself, which gives no useful project name. Its row is
    // titled with the process name and its detail is "~", whereas node in /home/ann/shop is titled
    // "shop" after its folder.
    const auto postgres = process(901, "postgres", "/home/ann");
    rig.serve(node, 3000);
    rig.serve(postgres, 5432);
    const auto slack = process(950, "slack", "/home/ann", "/usr/lib/slack/slack");
    const auto zoom = process(951, "zoom", "/home/ann", "/opt/zoom/zoom");
    // Maps install folders to app names. An executable under one of these folders moves its
    // process from the dev servers to the app helpers: /usr/lib/slack/slack falls under
    // /usr/lib/slack/ and is listed as "beta".
    rig.probe().apps = DevWatchDesktopApps({{"/usr/lib/slack/", "beta"}, {"/opt/zoom/", "Alpha"}});
    rig.serve(slack, 41000);
    rig.serve(slack, 41001);
    rig.serve(zoom, 42000);
    // Values around the limit for the busy list. 87.5 is shown as 88% and 50.4 as 50%, while slack
    // at exactly 50.0 and zoom at 49.9 do not appear there.
    rig.probe().snapshot.usages = {{node, 87.5}, {postgres, 50.4}, {slack, 50.0}, {zoom, 49.9}};
    rig.watch->poll();
    rig.settle();
    EXPECT_EQ(rig.titles(), (Strings{"DEV SERVERS", ":3000  shop [Stop]", ":5432  postgres [Stop]", "APPS",
                                     "Force quit an app\u2026", "BUSY RIGHT NOW", "node  \u00b7  88% CPU",
                                     "postgres  \u00b7  50% CPU", "APP HELPERS [Show 2 app helpers]"}));
    const auto shop = rig.row(":3000  shop");
    EXPECT_EQ(shop->detail, "node  \u00b7  ~/shop");
    // A row's identity joins pid, start time in microseconds and port. A restarted process or
    // another port therefore gives a new row, even when the title stays the same.
    EXPECT_EQ(shop->identity, "900:1700000000000900:3000");
    // The clock stands at 660 seconds past the base instant and the process started 900
    // microseconds after it, so its age is 659.9991 seconds. That is cut down to whole minutes,
    // giving 10 and not 11.
    EXPECT_EQ(shop->meta, "up 10m");
    EXPECT_TRUE(shop->open);
    EXPECT_EQ(rig.row(":5432  postgres")->detail, "~");
    EXPECT_EQ(rig.row("node  \u00b7  88% CPU")->detail, "~/shop");

    // The section starts folded, and its button flips it open or shut. The unfolded rows go by app
    // name, so Alpha comes before beta although beta's process was served first, and the two ports
    // of one process share a row.
    rig.row("APP HELPERS")->action();
    const Strings all = rig.titles();
    EXPECT_EQ(Strings(all.end() - 3, all.end()),
              (Strings{"APP HELPERS [Hide app helpers]", "Alpha  \u00b7  :42000", "beta  \u00b7  :41000, :41001"}));
    EXPECT_EQ(rig.row("beta  \u00b7  :41000, :41001")->detail, "Restarts on its own. Quit the app to close it.");

    rig.vanish(951);
    rig.probe().snapshot.usages.clear();
    rig.watch->poll();
    rig.settle();
    EXPECT_TRUE(rig.row("APP HELPERS [Hide app helpers]") || rig.titles().back() == "beta  \u00b7  :41000, :41001");
    // Folding again shows the count following the sample: with zoom gone one helper is left, and
    // the label changes to the singular "1 app helper".
    rig.row("APP HELPERS")->action();
    EXPECT_EQ(rig.titles().back(), "APP HELPERS [Show 1 app helper]");
}

// A message is appended as the last row, which is why titles().back() finds it. The two advances
// add up to exactly twelve seconds: still there at 11.9, gone at 12.0.
TEST(DevWatchController, MessagesLastTwelveSeconds) {
    WatchRig rig;
    rig.probe().snapshot = enumerated();
    rig.openPanel();
    rig.platform.assertions->refuse = true;
    rig.watch->setKeepAwake(true);
    EXPECT_EQ(rig.titles().back(), "Could not keep this computer awake");
    // The refused request must not leave the switch on, since the computer is not being kept
    // awake.
    EXPECT_FALSE(rig.view().awakeSwitch()->isChecked());
    rig.scheduler.advance(11.9);
    EXPECT_EQ(rig.titles().back(), "Could not keep this computer awake");
    rig.scheduler.advance(0.1);
    EXPECT_NE(rig.titles().back(), "Could not keep this computer awake");
}

// The note beside the switch is separate from the message row. It changes at once even while the
// pointer holds the list still, so a refusal is visible right where the user clicked. A later
// success brings back the usual note.
TEST(DevWatchController, ARefusedKeepAwakeSaysWhatIsMissingBesideTheSwitchAtOnce) {
    WatchRig rig;
    rig.probe().snapshot = enumerated();
    rig.openPanel();
    const auto note = [&rig] { return rig.view().awakeNote()->text().toStdString(); };
    EXPECT_EQ(note(), "Works while Zozuz is out");
    // The switch is clicked with the pointer over the panel, where the list keeps still.
    rig.view().setPointerInside(true);
    rig.platform.assertions->refuse = true;
    rig.platform.assertions->refusalText = "Needs logind, which is not running";
    rig.watch->setKeepAwake(true);
    EXPECT_EQ(note(), "Needs logind, which is not running");
    EXPECT_FALSE(rig.view().awakeSwitch()->isChecked());
    // A refusal without a reason is still said.
    rig.platform.assertions->refusalText.reset();
    rig.watch->setKeepAwake(true);
    EXPECT_EQ(note(), DevWatchKeepAwake::refusedText);
    rig.platform.assertions->refuse = false;
    rig.watch->setKeepAwake(true);
    EXPECT_TRUE(rig.view().awakeSwitch()->isChecked());
    EXPECT_EQ(note(), "Works while Zozuz is out");
    rig.view().setPointerInside(false);

    // The saved choice meets a system that cannot keep it at the next start: said there too.
    rig.runtime->deactivate();
    rig.platform.assertions->refuse = true;
    rig.platform.assertions->refusalText = "Needs a screen saver service";
    rig.runtime->prepareForActivation();
    rig.runtime->activate();
    // A refusal at activation also turns the stored choice off. Otherwise the saved setting would
    // claim something the system is not doing, and the same refusal would return at each start.
    EXPECT_EQ(rig.defaults.boolean(DevWatchController::keepAwakeKey), false);
    rig.openPanel();
    EXPECT_EQ(note(), "Needs a screen saver service");
    EXPECT_EQ(rig.titles().back(), "Could not keep this computer awake");
}

// Keeping awake holds two assertions, and deactivation releases both. The pose is "awake" when the
// pack has one and falls back to "idle" when it does not, whereas the status text carries the
// awake mark in either case.
TEST(DevWatchController, KeepAwakeShowsOnThePoseAndStatus) {
    for (const bool packHasAwake : {true, false}) {
        std::vector<std::string> poses{"idle", "blink"};
        if (packHasAwake) poses.push_back("awake");
        WatchRig rig(poses);
        rig.probe().snapshot = enumerated();
        rig.openPanel();
        rig.watch->setKeepAwake(true);
        EXPECT_EQ(rig.platform.assertions->held.size(), 2u);
        EXPECT_EQ(rig.watch->currentPose(), packHasAwake ? "awake" : "idle");
        EXPECT_EQ(rig.watch->currentStatus(), "CPU calm  \u00b7  \u2615 Awake");
        EXPECT_EQ(rig.watch->panelStatus(), "Network unavailable  \u00b7  \u2615 Awake");
        EXPECT_EQ(rig.defaults.boolean(DevWatchController::keepAwakeKey), true);
        rig.watch->deactivate();
        EXPECT_TRUE(rig.platform.assertions->held.empty());
        EXPECT_EQ(rig.watch->currentStatus(), "Dev watch");
    }
}

TEST(DevWatchController, IdleServerReminderPlaysOnceAndNotWithReducedMotion) {
    for (const bool reduce : {false, true}) {
        WatchRig rig;
        rig.platform.reduceMotion = reduce;
        const auto node = process(900, "node", "/home/ann/shop");
        rig.serve(node, 3000);
        rig.probe().snapshot.enumerationSucceeded = true;
        rig.probe().snapshot.usages = {{node, 0.0}};
        // Stamps each sample with the manual clock as it is taken. A fixed sampledAt would make
        // hours of polling look like a single moment, and the quiet time would never add up.
        rig.probe().beforeSample = [&] { rig.probe().snapshot.sampledAt = rig.scheduler.uptime(); };
        // Quiet for over two hours, one sample every 30 seconds.
        rig.settle();
        // 250 polls of 30 seconds cover 7500 seconds, a little more than the 7200 in two hours, so
        // the limit leaves a margin of ten polls. The loop ends at the first change of status,
        // which puts the checks below at the very start of the reminder.
        for (int i = 0; i < 250 && rig.watch->currentStatus() == "CPU calm"; ++i) {
            rig.scheduler.advance(30);
            rig.settle();
        }
        ASSERT_EQ(rig.watch->currentStatus(), "Listening process quiet for over two hours") << reduce;
        EXPECT_EQ(rig.watch->reminderRunning(), !reduce);
        // The reminder is a short animation that is over after this advance, but the pose
        // "idle-server" remains for as long as the condition does. With reduced motion the
        // animation never starts and the pose is the same.
        rig.scheduler.advance(1.3);
        EXPECT_FALSE(rig.watch->reminderRunning());
        EXPECT_EQ(rig.watch->currentPose(), "idle-server");
    }
}

// Walks one server through the whole sequence: the question, SIGTERM, a disabled "Stopping"
// button, then "Force" with a question of its own, and SIGKILL. The signal goes out from
// background work, so the action counts as busy between proceed() and settle().
TEST(DevWatchController, StopAsksThenSignalsPolitelyThenOffersForce) {
    WatchRig rig;
    const auto node = process(900, "node", "/home/ann/shop");
    rig.serve(node, 3000);
    rig.probe().snapshot.enumerationSucceeded = true;
    rig.openPanel();
    rig.row(":3000  shop")->action();
    EXPECT_EQ(rig.view().heading()->text().toStdString(), "Stop node?");
    rig.proceed();
    EXPECT_TRUE(rig.watch->actionBusy());
    EXPECT_EQ(rig.titles().back(), "Requesting Stop\u2026");
    rig.settle();
    EXPECT_EQ(rig.probe().sent, (std::vector<std::pair<std::int32_t, int>>{{900, SIGTERM}}));
    EXPECT_FALSE(rig.watch->actionBusy());
    EXPECT_EQ(rig.titles().back(), "Stop sent. Waiting for exit\u2026");
    EXPECT_EQ(rig.row(":3000  shop")->actionTitle, "Stopping");
    EXPECT_FALSE(rig.row(":3000  shop")->enabled);

    // Five seconds is also the poll interval of an open panel, so this advance both ends the wait
    // for a polite exit and queues the sample that finds the process still listening.
    rig.scheduler.advance(5);
    rig.settle();
    EXPECT_EQ(rig.row(":3000  shop")->actionTitle, "Force");
    rig.row(":3000  shop")->action();
    EXPECT_EQ(rig.view().heading()->text().toStdString(), "Force node?");
    rig.proceed();
    rig.settle();
    EXPECT_EQ(rig.probe().sent.back(), (std::pair<std::int32_t, int>{900, SIGKILL}));
    EXPECT_EQ(rig.titles().back(), "Force sent");

    // Once the process is gone its gate goes with the next poll.
    rig.vanish(900);
    rig.watch->poll();
    rig.settle();
    // A gate remembers that a process was asked to stop. It has to go when the process does, or
    // entries for dead processes would accumulate.
    EXPECT_EQ(rig.watch->gateCount(), 0u);
}

// Each case alters the system after the question appears and before the user proceeds. A signal
// may go out only if the pid, its start time and its listening port still match what the question
// showed; any mismatch stops nothing and says so.
TEST(DevWatchController, StopOutcomes) {
    struct Case {
        const char* name;
        std::function<void(WatchRig&)> between;
        const char* message;
        bool signalled;
    };
    const Case cases[] = {
        {"unchanged", [](WatchRig&) {}, "Stop sent. Waiting for exit\u2026", true},
        {"exited", [](WatchRig& rig) { rig.vanish(900); }, "Process changed. Nothing stopped.", false},
        {"pid reused",
         [](WatchRig& rig) {
             auto other = process(900, "node", "/home/ann/shop");
             // One microsecond is enough to tell the two apart. Name, folder, pid and port all
             // match here, so the start time alone reveals that the pid now belongs to another
             // process.
             other.identity.startedAtMicroseconds += 1;
             rig.probe().processes[900] = other;
         },
         "Process changed. Nothing stopped.", false},
        {"port closed", [](WatchRig& rig) { rig.probe().ports[900].clear(); }, "Process changed. Nothing stopped.",
         false},
        {"signal refused", [](WatchRig& rig) { rig.probe().refuseSignals = true; }, "Could not stop this process",
         false},
    };
    for (const auto& c : cases) {
        WatchRig rig;
        rig.serve(process(900, "node", "/home/ann/shop"), 3000);
        rig.probe().snapshot.enumerationSucceeded = true;
        rig.openPanel();
        rig.row(":3000  shop")->action();
        c.between(rig);
        rig.proceed();
        rig.settle();
        EXPECT_EQ(rig.probe().sent.size(), c.signalled ? 1u : 0u) << c.name;
        EXPECT_EQ(rig.watch->message(), std::optional<std::string>(c.message)) << c.name;
        // Only a delivered polite stop keeps a gate; a failed one may be asked again.
        if (std::string(c.name) == "signal refused") {
            EXPECT_EQ(rig.row(":3000  shop")->actionTitle, "Stop");
        }
    }
}

// Covers both moments at which closing must call off a stop: while the question is still open, and
// after the user proceeded but before the queued background step sent its signal. Closing voids
// the request, and the step has to notice that when it runs.
TEST(DevWatchController, ClosingThePanelBeforeTheSignalLeavesTheProcessAlone) {
    WatchRig rig;
    rig.serve(process(900, "node", "/home/ann/shop"), 3000);
    rig.probe().snapshot.enumerationSucceeded = true;
    rig.openPanel();

    // Closed while asking: the proceed button goes with the question.
    rig.row(":3000  shop")->action();
    rig.watch->dismissPanel();
    EXPECT_FALSE(rig.view().confirming());
    rig.settle();

    // Closed after proceeding, before the background step sent.
    rig.openPanel();
    rig.row(":3000  shop")->action();
    rig.proceed();
    rig.watch->dismissPanel();
    // Saved after closing so that the voided step can be shown to add no outcome of its own. The
    // sample count taken next serves the opposite purpose: a new poll must still happen, so the
    // list is current again.
    const std::optional<std::string> before = rig.watch->message();
    const int samples = rig.probe().samples;
    rig.settle();
    EXPECT_TRUE(rig.probe().sent.empty());
    EXPECT_FALSE(rig.watch->actionBusy());
    EXPECT_EQ(rig.watch->message(), before);
    EXPECT_GT(rig.probe().samples, samples);
}

TEST(DevWatchController, AppsQuitPolitelyThenForceAfterThreeSeconds) {
    WatchRig rig;
    rig.probe().snapshot = enumerated();
    // Apps are identified by pid and start time, as servers are. The probe must know the identity
    // of pid 700 for the later force to be checked against it.
    const DevWatchProcessIdentity xterm{700, user, 1'699'999'000'000'000ULL};
    rig.probe().appIdentities[700] = xterm;
    rig.platform.apps->running.push_back({700, "XTerm", std::nullopt, "/usr/bin/xterm", true, false, {}});
    rig.openPanel();
    rig.row("Force quit an app\u2026")->open();
    ASSERT_TRUE(rig.row("XTerm"));
    EXPECT_EQ(rig.row("XTerm")->identity, "app:700:1699999000000000");
    // Pressed twice on purpose. The polite request goes through the desktop's close call and is
    // made once, because the second press finds the app already quitting. No signal is sent at
    // this stage.
    rig.row("XTerm")->action();
    rig.row("XTerm")->action();
    EXPECT_EQ(rig.platform.apps->closed, (std::vector<std::int32_t>{700}));
    EXPECT_EQ(rig.row("XTerm")->actionTitle, "Quitting\u2026");
    EXPECT_TRUE(rig.probe().sent.empty());

    // Three seconds are enough to offer force, and no settle() is needed: the row is worked out
    // from the time of the request, not from a new sample.
    rig.scheduler.advance(3);
    const auto row = rig.row("XTerm");
    EXPECT_EQ(row->actionTitle, "Force quit");
    row->action();
    EXPECT_EQ(rig.view().heading()->text().toStdString(), "Force quit XTerm?");
    EXPECT_EQ(rig.view().statusLabel()->text().toStdString(), "Unsaved work will be lost.");

    // A relaunch under the same pid is another application: nothing happens and the question stays.
    rig.probe().appIdentities[700].startedAtMicroseconds += 5;
    rig.proceed();
    EXPECT_TRUE(rig.view().confirming());
    EXPECT_TRUE(rig.probe().sent.empty());
    rig.probe().appIdentities[700] = xterm;
    rig.proceed();
    // With the original identity back, the same question succeeds. The signal is recorded without
    // settle(), so forcing an app acts at once, unlike stopping a server, which goes through
    // background work.
    EXPECT_EQ(rig.probe().sent, (std::vector<std::pair<std::int32_t, int>>{{700, SIGKILL}}));
    EXPECT_EQ(rig.watch->message(), "Force quit sent");
    EXPECT_EQ(rig.watch->quitAttemptCount(), 0u);

    rig.platform.apps->running.clear();
    rig.watch->poll();
    rig.settle();
    EXPECT_EQ(rig.row("No apps to quit")->title, "No apps to quit");
}

// The address is opened only after checking that the process behind the row is still the one
// listed. The restarted one differs by a single microsecond of start time and keeps its port, yet
// the row refuses, since another program may now answer there.
TEST(DevWatchController, OpenChecksTheServerFirst) {
    WatchRig rig;
    const auto node = process(900, "node", "/home/ann/shop");
    rig.serve(node, 3000);
    rig.probe().snapshot.enumerationSucceeded = true;
    rig.openPanel();
    rig.row(":3000  shop")->open();
    EXPECT_EQ(rig.platform.opened, (Strings{"http://localhost:3000"}));
    EXPECT_FALSE(rig.watch->message());

    auto restarted = node;
    restarted.identity.startedAtMicroseconds += 1;
    rig.probe().processes[900] = restarted;
    rig.row(":3000  shop")->open();
    EXPECT_EQ(rig.platform.opened.size(), 1u);
    EXPECT_EQ(rig.watch->message(), "Server changed. Not opened.");
}

TEST(DevWatchController, AnOpenTheDesktopRefusesLaterIsSaid) {
    WatchRig rig;
    const auto node = process(900, "node", "/home/ann/shop");
    rig.serve(node, 3000);
    rig.probe().snapshot.enumerationSucceeded = true;
    rig.platform.answersLater = true;
    rig.openPanel();
    // A refusal heard after the panel closed has nowhere to be said.
    rig.row(":3000  shop")->open();
    // Takes the pending answer out and leaves null behind, so the checks in the loop below can
    // tell that a new open request has stored its own callback.
    auto late = std::exchange(rig.platform.openAnswer, nullptr);
    ASSERT_TRUE(late);
    rig.watch->dismissPanel();
    late(false);
    EXPECT_FALSE(rig.watch->message());

    rig.openPanel();
    // Success is tried first because it leaves no message. The other way round, the refusal's
    // message would still be showing when the next pass expects silence.
    for (const bool opened : {true, false}) {
        rig.row(":3000  shop")->open();
        ASSERT_TRUE(rig.platform.openAnswer);
        // Nothing is said before the desktop answers.
        EXPECT_FALSE(rig.watch->message());
        std::exchange(rig.platform.openAnswer, nullptr)(opened);
        EXPECT_EQ(rig.watch->message(),
                  opened ? std::nullopt : std::optional<std::string>("Not opened: xdg-open missing or failed."));
    }
}

namespace {

/// The titles of the rows the panel shows now (nested ones too), with their buttons.
Strings shownTitles(DevWatchPanelView& view) {
    // Reads the widgets themselves, not the controller's rows, because the panel may be holding
    // back changes. The title comes from the first line of the tooltip and is followed by the
    // button text in the same form as WatchRig::titles(). A row without a title label adds nothing
    // itself, but its children are still visited.
    Strings titles;
    std::function<void(const DevWatchRowView&)> add = [&](const DevWatchRowView& row) {
        if (row.titleLabel()) {
            std::string title = row.toolTip().split('\n').value(0).toStdString();
            if (row.button())
                title += " [" + row.button()->text().toStdString() + (row.button()->isEnabled() ? "]" : " off]");
            titles.push_back(title);
        }
        for (const DevWatchRowView* child : row.children())
            add(*child);
    };
    for (const DevWatchRowView* row : view.rowViews())
        add(*row);
    return titles;
}

bool shows(DevWatchPanelView& view, const std::string& title) {
    // The match is exact and includes the button, so "XTerm [Quit]" and "XTerm [Quitting… off]"
    // are different titles. Leaving out the suffix makes the search fail for a row that has a
    // button.
    const Strings titles = shownTitles(view);
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

} // namespace

// A list that moves under the pointer invites a click on the wrong row, so changes found by a
// sample wait until the pointer leaves. What the user's own click caused must show at once. The
// controller knows the new server straight away, and comparing row() with shows() tells the two
// apart.
TEST(DevWatchController, WhatTheUsersClickChangedShowsWhileThePointerStaysOnThePanel) {
    WatchRig rig;
    const auto node = process(900, "node", "/home/ann/shop");
    rig.serve(node, 3000);
    rig.probe().snapshot.enumerationSucceeded = true;
    rig.platform.answersLater = true;
    rig.probe().appIdentities[700] = {700, user, 1'699'999'000'000'000ULL};
    rig.platform.apps->running.push_back({700, "XTerm", std::nullopt, "/usr/bin/xterm", true, false, {}});
    rig.openPanel();
    ASSERT_TRUE(rig.watch->panelVisible());
    rig.view().setPointerInside(true);

    // A new server found by the sample waits for the pointer to leave.
    rig.serve(process(901, "vite", "/home/ann/blog"), 5173);
    rig.watch->poll();
    rig.settle();
    EXPECT_TRUE(rig.row(":5173  blog"));
    EXPECT_FALSE(shows(rig.view(), ":5173  blog [Stop]"));
    EXPECT_TRUE(rig.view().holdingRows());

    // The desktop's refusal to open an address the user clicked is said at once.
    rig.row(":3000  shop")->open();
    std::exchange(rig.platform.openAnswer, nullptr)(false);
    EXPECT_TRUE(shows(rig.view(), "Not opened: xdg-open missing or failed."))
        << ::testing::PrintToString(shownTitles(rig.view()));

    // The list of applications the user asked for.
    rig.row("Force quit an app\u2026")->open();
    EXPECT_TRUE(shows(rig.view(), "XTerm [Quit]")) << ::testing::PrintToString(shownTitles(rig.view()));

    // The application the user asked to quit no longer offers Quit.
    rig.row("XTerm")->action();
    EXPECT_TRUE(shows(rig.view(), "XTerm [Quitting\u2026 off]")) << ::testing::PrintToString(shownTitles(rig.view()));
    // Showing the result of the user's clicks has brought the whole list up to date, so nothing is
    // held any longer even though the pointer never left.
    EXPECT_FALSE(rig.view().holdingRows());
    EXPECT_TRUE(rig.view().pointerInside());
}

// A button that changes in place moves no rows, so it may change beneath a resting pointer.
// Without that, a user who stays where they clicked Stop would never be offered Force.
TEST(DevWatchController, ForceIsOfferedWhileThePointerStaysOnThePanel) {
    WatchRig rig;
    rig.serve(process(900, "node", "/home/ann/shop"), 3000);
    rig.probe().snapshot.enumerationSucceeded = true;
    rig.openPanel();
    // The user clicks Stop and its question's proceed button, and leaves the pointer where it clicked.
    rig.view().setPointerInside(true);
    rig.row(":3000  shop")->action();
    rig.proceed();
    rig.settle();
    EXPECT_TRUE(shows(rig.view(), ":3000  shop [Stopping off]")) << ::testing::PrintToString(shownTitles(rig.view()));

    // The server ignores the polite stop: the first sample after the grace period offers Force where Stopping was.
    rig.scheduler.advance(5);
    rig.settle();
    EXPECT_TRUE(shows(rig.view(), ":3000  shop [Force]")) << ::testing::PrintToString(shownTitles(rig.view()));
    EXPECT_TRUE(rig.view().pointerInside());
}

TEST(DevWatchController, ForceIsOfferedUnderThePointerWhileANewServerWaits) {
    WatchRig rig;
    // Started 34 s before the panel opens.
    auto shop = process(900, "node", "/home/ann/shop");
    // The clock reads 1700000660 seconds when the panel opens and this start is 1700000626, so the
    // row says "up 34s". An age counted in seconds makes it visible that a held row is still being
    // updated.
    shop.identity.startedAtMicroseconds = 1'700'000'626'000'000ULL;
    rig.serve(shop, 3000);
    rig.probe().snapshot.enumerationSucceeded = true;
    rig.openPanel();
    rig.view().setPointerInside(true);
    rig.row(":3000  shop")->action();
    rig.proceed();
    rig.settle();
    ASSERT_TRUE(shows(rig.view(), ":3000  shop [Stopping off]")) << ::testing::PrintToString(shownTitles(rig.view()));
    // Row 0 is the section heading "DEV SERVERS", so index 1 is the server itself. It stays at
    // that index while the new server is held back.
    EXPECT_EQ(rig.view().rowViews()[1]->metaLabel()->text().toStdString(), "up 34s");

    // A new server starts during the grace period: its row waits for the pointer to leave, and every sample still
    // shows the stopping server's own changes where its row stands.
    rig.serve(process(901, "vite", "/home/ann/blog"), 5173);
    rig.scheduler.advance(5);
    rig.settle();
    EXPECT_TRUE(rig.row(":5173  blog"));
    EXPECT_FALSE(shows(rig.view(), ":5173  blog [Stop]"));
    EXPECT_TRUE(rig.view().holdingRows());
    EXPECT_TRUE(shows(rig.view(), ":3000  shop [Force]")) << ::testing::PrintToString(shownTitles(rig.view()));
    // 34 seconds plus the 5 just advanced. The age and the Force button are updated inside the
    // held row, while the row for port 5173 is not inserted.
    EXPECT_EQ(rig.view().rowViews()[1]->metaLabel()->text().toStdString(), "up 39s");

    rig.view().setPointerInside(false);
    EXPECT_TRUE(shows(rig.view(), ":5173  blog [Stop]")) << ::testing::PrintToString(shownTitles(rig.view()));
    EXPECT_TRUE(shows(rig.view(), ":3000  shop [Force]"));
}

TEST(DevWatchController, AMessageWaitingForThePointerIsSeenForItsWholeTwelveSeconds) {
    WatchRig rig;
    rig.serve(process(900, "node", "/home/ann/shop"), 3000);
    rig.probe().snapshot.enumerationSucceeded = true;
    rig.openPanel();
    // The user stops the server; what the stop said has gone by the time the pointer comes to rest on the list.
    rig.row(":3000  shop")->action();
    rig.proceed();
    rig.settle();
    // One second more than a message lasts, so the text about the stop has expired. The check that
    // follows makes sure the panel and the controller agree before the pointer starts to hold the
    // list.
    rig.scheduler.advance(13);
    rig.settle();
    ASSERT_EQ(rig.view().shownRows().size(), rig.rows().size());
    rig.view().setPointerInside(true);
    const auto cameBack = [&rig] {
        for (const std::string& title : shownTitles(rig.view()))
            if (title.find("came back") != std::string::npos) return true;
        return false;
    };

    // Something starts it again on its port: the message comes with the new row, which would move the rows under
    // the pointer, so both wait for it to leave, however long it rests there.
    rig.vanish(900);
    // A different pid on the same port shortly after a stop is what counts as coming back. The new
    // identity also means a new row, which is why this change cannot be made in place.
    rig.serve(process(901, "node", "/home/ann/shop"), 3000);
    rig.scheduler.advance(5);
    rig.settle();
    ASSERT_TRUE(rig.watch->message());
    EXPECT_NE(rig.watch->message()->find("came back. Something restarts it automatically."), std::string::npos);
    EXPECT_FALSE(cameBack()) << ::testing::PrintToString(shownTitles(rig.view()));
    EXPECT_TRUE(rig.view().holdingRows());
    // Longer than a message normally lasts. If the twelve seconds ran from the moment the message
    // was set, it would expire here without having been seen.
    rig.scheduler.advance(20);
    rig.settle();
    EXPECT_FALSE(cameBack());
    EXPECT_TRUE(rig.view().holdingRows());

    // The pointer leaves: the message shows, for twelve seconds from now.
    rig.view().setPointerInside(false);
    EXPECT_TRUE(cameBack()) << ::testing::PrintToString(shownTitles(rig.view()));
    // Counted from when the pointer left: the message is still shown at 11.5 seconds and gone at
    // 12.5.
    rig.scheduler.advance(11.5);
    rig.settle();
    EXPECT_TRUE(cameBack());
    rig.scheduler.advance(1);
    rig.settle();
    EXPECT_FALSE(cameBack()) << ::testing::PrintToString(shownTitles(rig.view()));
}

// Derives a readable name from a process's command line, as ./node_modules/.bin/vite becomes
// "vite" by dropping the folders. For python3 -m http.server the module after -m is used and loses
// its ending, giving "http". An option such as --inspect in first place, or no argument at all,
// gives no name.
TEST(DevWatchController, ScriptNames) {
    WatchRig rig;
    const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
        {{"node", "./node_modules/.bin/vite", "--port", "5173"}, "vite"},
        {{"bun", "run", "dev"}, "run"},
        {{"node", "--inspect", "server.js"}, std::nullopt},
        {{"node"}, std::nullopt},
        {{"python3", "-m", "http.server"}, "http"},
    };
    std::int32_t pid = 2000;
    for (const auto& [arguments, expected] : cases) {
        // Each case gets a pid of its own, 2001 to 2005, because answers are cached per process. A
        // shared pid would return the first case's answer for the rest.
        const auto p = process(++pid, arguments.front(), "/", "/usr/bin/" + arguments.front());
        rig.probe().argumentLists[pid] = arguments;
        // The modulo keeps the failure text within range: a list of one argument gives 1 % 1 = 0
        // and so prints the program name instead of reading past the end.
        EXPECT_EQ(rig.watch->actions().scriptName(p), expected) << arguments[1 % arguments.size()];
    }
    // Answers are kept, absent ones too, until the cache is full.
    const int reads = rig.probe().argumentReads;
    // Pid 2003 is the --inspect case, which had no name. Asking again reads nothing, so the
    // absence of an answer is cached as well.
    rig.watch->actions().scriptName(process(2003, "node", "/"));
    EXPECT_EQ(rig.probe().argumentReads, reads);
    for (int i = 0; i < 200; ++i)
        rig.watch->actions().scriptName(process(3000 + i, "node", "/"));
    rig.watch->actions().scriptName(process(2003, "node", "/"));
    // 200 new processes cost 200 reads, and asking for pid 2003 again costs one more. That last
    // read shows its entry had been dropped to make way for the others.
    EXPECT_EQ(rig.probe().argumentReads, reads + 201);
}

// With no screen there is nowhere to put the panel. The attempt must leave everything as for a
// closed panel, with slow polling and no network line, while the controller itself stays enabled.
TEST(DevWatchController, OpenWithoutARoomLeavesThePanelHidden) {
    WatchRig rig;
    rig.screens.list.clear();
    rig.watch->dismissPanel();
    rig.openPanel();
    EXPECT_FALSE(rig.watch->panelVisible());
    EXPECT_TRUE(rig.watch->enabled());
    EXPECT_EQ(rig.watch->pollInterval(), 30);
    EXPECT_FALSE(rig.watch->networkRunning());
}

TEST(DevWatchController, OpensInTheBestSpotWhenOtherPanelsTakeEveryClearOne) {
    WatchRig rig;
    rig.watch->dismissPanel();
    // Another character's panel covers the whole screen but the character.
    const Rect screen = rig.screens.list.front().visibleFrame;
    // Offers the whole visible screen as an obstacle, so no position is free of overlap. The panel
    // still has to open somewhere on the screen, and the character's own art remains the one thing
    // it may not cover.
    rig.runtime->attachmentObstacles = [screen] { return std::vector<Rect>{screen}; };
    rig.openPanel();
    EXPECT_TRUE(rig.watch->panelVisible());
    EXPECT_TRUE(rig.watch->networkRunning());
    EXPECT_EQ(rig.watch->pollInterval(), 5);
    const Rect frame = rig.watch->panel().frame();
    // The art rectangle is relative to the character's panel, so it is moved by that panel's
    // origin before being compared with the frame, which is in screen coordinates.
    EXPECT_TRUE(screen.contains(frame.origin));
    EXPECT_FALSE(frame.intersects(rig.runtime->panelBeside().art.offsetBy(rig.runtime->panel().frame().minX(),
                                                                          rig.runtime->panel().frame().minY())));
}

TEST(DevWatchController, ThePanelStandsBesideTheArtOfEveryPoseAndKeepsItsPlaceAsThePoseChanges) {
    // Calm, awake with a cup to the right, and a hog spreading its wings to both sides.
    const std::map<std::string, std::pair<int, int>> columns{{"awake", {5, 16}}, {"hog", {1, 18}}};
    const auto node = process(900, "node", "/home/ann/shop");
    struct Step {
        const char* pose;
        std::function<void(WatchRig&)> reach;
    };
    // The steps run in order on one rig and each starts from the state the previous one left,
    // ending in "idle" again. Going back to the first pose shows that the place does not drift
    // over a full round.
    const std::vector<Step> steps = {
        {"idle", [](WatchRig&) {}},
        {"awake", [](WatchRig& rig) { rig.watch->setKeepAwake(true); }},
        {"hog",
         [&node](WatchRig& rig) {
             rig.watch->setKeepAwake(false);
             rig.probe().snapshot.usages = {{node, 95.0}};
             // One busy sample is not enough for this pose, so polling goes on until it appears.
             // The limit of 40 polls at 5 seconds allows 200 seconds before the pose check fails
             // the test.
             for (int i = 0; i < 40 && rig.watch->currentPose() != "hog"; ++i) {
                 rig.scheduler.advance(5);
                 rig.settle();
             }
         }},
        {"idle",
         [&node](WatchRig& rig) {
             rig.probe().snapshot.usages = {{node, 0.0}};
             rig.scheduler.advance(5);
             rig.settle();
         }},
    };
    // Near the left edge the panel stands on the right, near the right edge on the left.
    for (const double x : {100.0, 1100.0}) {
        WatchRig rig({"idle", "blink", "awake", "hog"}, columns);
        rig.serve(node, 3000);
        rig.probe().snapshot.enumerationSucceeded = true;
        rig.probe().snapshot.usages = {{node, 0.0}};
        rig.probe().beforeSample = [&rig] { rig.probe().snapshot.sampledAt = rig.scheduler.uptime(); };
        // The character is moved before the panel opens, since its position decides which side the
        // panel takes.
        rig.runtime->panel().setFrame(Rect(Point{x, 100}, rig.runtime->panel().frame().size));
        rig.openPanel();
        ASSERT_TRUE(rig.watch->panelVisible());
        const Rect character = rig.runtime->panel().frame();
        const auto& layout = rig.runtime->layout();
        // Measured once, in the first pose. Later poses are wider, and comparing with this value
        // shows that the side and distance follow the layout as a whole, not the art of the pose
        // being shown.
        const double left = rig.watch->panel().frame().minX();
        for (const Step& step : steps) {
            step.reach(rig);
            ASSERT_EQ(rig.watch->currentPose(), step.pose) << x;
            // Asks the controller to place its panel again, then works out the same placement
            // independently from the layout, the screen and the panel's present height. The two
            // frames must be equal, and the left edge must be the one measured at the start.
            rig.watch->anchor();
            // Its rows may change its height, never its side or its distance from the character.
            const auto expected = BubblePlacement::resolve(
                layout.visible.offsetBy(character.minX(), character.minY()), character.minY() + layout.face.y,
                rig.screens.list.front().visibleFrame,
                Size(DevWatchPanelView::standardWidth, rig.view().preferredHeight()), 116, 246, 8, {});
            // At x = 100 the panel stands to the right of the character, so its pointer is on its
            // left edge; at x = 1100 both are reversed.
            EXPECT_EQ(expected.pointerOnLeft, x < 500) << x;
            EXPECT_EQ(rig.watch->panel().frame(), expected.frame) << step.pose << " at " << x;
            EXPECT_EQ(rig.watch->panel().frame().minX(), left) << step.pose << " at " << x;
        }
    }
}

namespace {

// The id is one digit repeated 64 times, so containers with different digits can be told apart and
// a test can write out the expected id. The image is "postgres:16" for the name "db" and the same
// local image for other names.
DevWatchDockerContainer container(const std::string& name, std::vector<std::uint16_t> ports,
                                  std::optional<std::string> folder, char digit) {
    return {std::string(64, digit), name, name == "db" ? "postgres:16" : "localhost/site:latest", std::move(ports),
            std::move(folder)};
}

bool showsText(QWidget& view, const std::string& text) {
    // isVisibleTo() asks whether a label would be visible if the view were, so the answer does not
    // depend on the panel window really being on screen. Hidden labels left over from another
    // state are skipped.
    for (const auto* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view) && label->text().toStdString() == text) return true;
    return false;
}

} // namespace

TEST(DevWatchController, ContainersHaveTheirOwnSection) {
    WatchRig rig;
    rig.probe().snapshot = enumerated();
    rig.settle();
    EXPECT_EQ(rig.titles(), (Strings{"DEV SERVERS", "Nothing running", "APPS", "Force quit an app\u2026"}))
        << "no engine socket, no section";

    auto& docker = *rig.platform.docker;
    // Availability is read whenever the rows are built, so the section appears without a poll. The
    // containers themselves do come from a poll.
    docker.isAvailable = true;
    EXPECT_EQ(rig.titles(), (Strings{"DEV SERVERS", "Nothing running", "DOCKER", "No running containers", "APPS",
                                     "Force quit an app\u2026"}));

    // The containers differ in what they can tell about themselves. Without published ports the
    // title says so, and without a folder the image name becomes the detail, as for "db"; "web"
    // shows both its ports and its folder shortened to "~/shop".
    docker.running = {container("db", {}, std::nullopt, '1'), container("web", {3000, 8080}, "/home/ann/shop", '2'),
                      container("api", {9000}, "", '3')};
    rig.watch->poll();
    rig.settle();
    EXPECT_EQ(rig.titles(), (Strings{"DEV SERVERS", "Nothing running", "DOCKER",
                                     "db  \u00b7  No published TCP ports [Stop]", "web  \u00b7  :3000, :8080 [Stop]",
                                     "api  \u00b7  :9000 [Stop]", "APPS", "Force quit an app\u2026"}))
        << "in the engine client's order";
    EXPECT_EQ(rig.row("db  \u00b7  No published TCP ports")->detail, "postgres:16");
    EXPECT_EQ(rig.row("web  \u00b7  :3000, :8080")->detail, "~/shop");
    EXPECT_EQ(rig.row("api  \u00b7  :9000")->detail, "Folder unavailable");
    EXPECT_EQ(rig.row("web  \u00b7  :3000, :8080")->identity, std::string(64, '2'));

    // A failed listing shows the status in place of the rows, and keeps the section while it is set.
    docker.listFailure = [] { throw DevWatchHTTPFailure::timeout(); };
    rig.watch->poll();
    rig.settle();
    EXPECT_EQ(rig.watch->dockerStatus(), "Docker unavailable");
    docker.isAvailable = false;
    EXPECT_EQ(rig.titles(), (Strings{"DEV SERVERS", "Nothing running", "DOCKER", "Docker unavailable", "APPS",
                                     "Force quit an app\u2026"}));
    // The next poll finds the socket unavailable, makes no listing and clears the failure status.
    // With neither a socket nor a status left, the section disappears.
    const int listings = docker.listings;
    rig.watch->poll();
    rig.settle();
    EXPECT_EQ(docker.listings, listings) << "an unavailable socket is not asked";
    EXPECT_EQ(rig.titles(), (Strings{"DEV SERVERS", "Nothing running", "APPS", "Force quit an app\u2026"}));
}

// A container stop goes through the same kind of question as a server stop, but is carried out by
// the engine and not by a signal. The row is disabled while the request is under way, and
// cancelling sends nothing.
TEST(DevWatchController, ContainerStopAsksThenStopsThroughTheEngine) {
    WatchRig rig;
    rig.probe().snapshot = enumerated();
    auto& docker = *rig.platform.docker;
    docker.isAvailable = true;
    const auto web = container("web", {8080}, "/home/ann/shop", '2');
    docker.running = {web};
    rig.openPanel();

    // Cancel leaves it running.
    rig.row("web  \u00b7  :8080")->action();
    ASSERT_TRUE(rig.view().confirming());
    rig.view().confirmationButtons()->cancel()->click();
    rig.settle();
    EXPECT_TRUE(docker.stopped.empty());

    rig.row("web  \u00b7  :8080")->action();
    EXPECT_EQ(rig.view().heading()->text().toStdString(), "Stop web?");
    EXPECT_TRUE(showsText(rig.view(), ":8080 \u00b7 ~/shop"));
    rig.proceed();
    EXPECT_TRUE(rig.watch->actionBusy());
    EXPECT_EQ(rig.watch->message(), "Requesting container Stop\u2026");
    EXPECT_FALSE(rig.row("web  \u00b7  :8080")->enabled);
    // Emptied before settling, so that the listing made after the stop finds the container gone.
    // The fake's list is set by the test, and the last check relies on this.
    docker.running.clear();
    const int listings = docker.listings;
    rig.settle();
    EXPECT_EQ(docker.stopped, std::vector<DevWatchDockerContainer>{web});
    EXPECT_FALSE(rig.watch->actionBusy());
    EXPECT_EQ(rig.watch->message(), "Container stopped");
    EXPECT_GT(docker.listings, listings) << "a poll follows at once";
    EXPECT_TRUE(rig.row("No running containers"));
}

// Turns each failure of the stop request into the text shown to the user. A timeout is kept apart
// because the engine may still have carried out the stop, so the message claims neither success
// nor failure. An engine with too old an API has its own text, and the remaining cases share one.
TEST(DevWatchController, ContainerStopOutcomes) {
    const std::vector<std::pair<std::function<void()>, const char*>> cases = {
        {[] { throw DevWatchHTTPFailure::timeout(); }, "Stop unconfirmed. Checking container\u2026"},
        {[] { throw DevWatchDockerFailure::unsupportedAPI(); }, "Docker needs API 1.42 or later"},
        {[] { throw DevWatchDockerFailure::changedContainer(); }, "Container unavailable or changed"},
        {[] { throw DevWatchDockerFailure::status(404); }, "Container unavailable or changed"},
        {[] { throw DevWatchDockerFailure::unavailable(); }, "Container unavailable or changed"},
        {[] { throw DevWatchHTTPFailure::syscall(ECONNREFUSED); }, "Container unavailable or changed"},
        {[] { throw DevWatchDockerDecodingError("not JSON"); }, "Container unavailable or changed"},
    };
    for (const auto& [failure, message] : cases) {
        SCOPED_TRACE(message);
        WatchRig rig;
        rig.probe().snapshot = enumerated();
        auto& docker = *rig.platform.docker;
        docker.isAvailable = true;
        docker.running = {container("web", {8080}, std::nullopt, '2')};
        // The fake runs this function when asked to stop, and the exception it throws travels the
        // same way as a real failure. The controller must catch it, show the text and end its busy
        // state.
        docker.stopFailure = failure;
        rig.openPanel();
        rig.row("web  \u00b7  :8080")->action();
        rig.proceed();
        rig.settle();
        EXPECT_EQ(rig.watch->message(), std::optional<std::string>(message));
        EXPECT_TRUE(docker.stopped.empty());
        EXPECT_FALSE(rig.watch->actionBusy());
    }
}

TEST(DevWatchController, ClosingThePanelBeforeTheContainerStopLeavesItRunning) {
    WatchRig rig;
    rig.probe().snapshot = enumerated();
    auto& docker = *rig.platform.docker;
    docker.isAvailable = true;
    docker.running = {container("web", {8080}, std::nullopt, '2')};
    rig.openPanel();
    rig.row("web  \u00b7  :8080")->action();
    rig.proceed();
    // The stop is queued but has not run. Closing now voids it, so settle() has to end the busy
    // state without calling the engine, and the text of the request stays because no outcome
    // replaces it.
    rig.watch->dismissPanel();
    rig.settle();
    EXPECT_TRUE(docker.stopped.empty());
    EXPECT_FALSE(rig.watch->actionBusy());
    EXPECT_EQ(rig.watch->message(), "Requesting container Stop\u2026") << "no outcome is shown for a voided question";
}
