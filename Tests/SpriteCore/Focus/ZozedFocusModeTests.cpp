/*
 * Checks the link that turns Do Not Disturb on with focus and off afterwards, using small scripts
 * that record each run. An update decides at once and writes the owned flag, the command runs on a
 * queue, and its result comes back through the posted actions, where a failure can correct the
 * flag. That flag lives in the settings store, so it outlasts the link and lets a later launch
 * clean up. releaseForQuit is different: it finishes its work before returning, so tests read the
 * outcome without settling.
 */
#include "Focus/ZozedFocusMode.hpp"
#include "Foundation/SettingsStore.hpp"

#include "FocusLinkSupport.hpp"
#include "PostedActions.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

const std::string onShortcut(FocusModeLink::onShortcut), offShortcut(FocusModeLink::offShortcut);

// Uses the steady clock, so a change of the system time cannot distort the measured span.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The link with its commands in a temporary home and a main thread the test drives. Destroyed in
/// reverse order: the link (and its queue) before the posted actions it may still post to.
struct LinkFixture {
    FocusCommandsHome home;
    MemorySettingsStore defaults;
    PostedActions main;
    std::unique_ptr<ZozedFocusMode> link;

    // The switch and both scripts are in place before the link is built. A test can replace a
    // script later, because the link runs whatever is in the folder at that moment.
    explicit LinkFixture(bool enabled = true, ZozedFocusModeOptions options = {}) {
        defaults.setBool(ZozedFocusMode::enabledKey, enabled);
        home.command(onShortcut);
        home.command(offShortcut);
        link =
            std::make_unique<ZozedFocusMode>(defaults, std::make_shared<FocusModeCommands>(), main.poster(), options);
    }
    ~LinkFixture() { link.reset(); }

    // Empty means the flag was never written, which is not the same as false, written after a
    // release or a failed on-command.
    std::optional<bool> owned() const { return defaults.boolean(ZozedFocusMode::ownedKey); }
    /// Waits for the results of `count` commands in total and applies them.
    void settle(std::size_t count) { ASSERT_TRUE(main.waitAndRun(count)); }
};

} // namespace

// The flag changes with the decision, not with the command's result. The results that arrive later
// only confirm it here.
TEST(ZozedFocusMode, FocusingTurnsDoNotDisturbOnAndStoppingTurnsItOff) {
    LinkFixture f;
    f.link->update(true, false);
    EXPECT_EQ(f.owned(), true) << "decided before the command runs";
    f.settle(1);
    EXPECT_EQ(f.home.runs(), onShortcut + "\n");
    EXPECT_EQ(f.owned(), true);

    f.link->update(false, false);
    EXPECT_EQ(f.owned(), false);
    f.settle(2);
    EXPECT_EQ(f.home.runs(), onShortcut + "\n" + offShortcut + "\n");
    EXPECT_EQ(f.owned(), false);
}

TEST(ZozedFocusMode, DoesNothingWhileSwitchedOff) {
    LinkFixture f(false);
    f.link->update(true, false);
    f.link->update(false, false);
    f.link->update(true, true);
    // The link is destroyed before the runs are read, so a command that was wrongly started could
    // not slip in afterwards.
    f.link.reset();
    EXPECT_EQ(f.home.runs(), "");
    EXPECT_EQ(f.owned(), std::nullopt);
}

// An unforced update returns early when the focus state has not changed. A forced one evaluates
// again, but still runs a command only if the owned flag and the wanted state differ.
TEST(ZozedFocusMode, SameStateRunsNothingUnlessForcedAndForceRunsOnlyWhatIsNeeded) {
    LinkFixture f;
    EXPECT_EQ(f.link->lastFocusing(), std::nullopt);
    f.link->update(true, false);
    f.settle(1);
    f.link->update(true, false);
    f.link->update(true, true); // re-evaluated; still focusing and owned: nothing to do
    EXPECT_EQ(f.link->lastFocusing(), true);

    // The user switches the link off while it owns Do Not Disturb; the forced update turns it off.
    f.defaults.setBool(ZozedFocusMode::enabledKey, false);
    f.link->update(true, false);
    EXPECT_EQ(f.owned(), true) << "an unforced update of the same state does not look again";
    // Still focusing, but the switch is now off, so owning is no longer wanted and the off-command
    // runs.
    f.link->update(true, true);
    f.settle(2);
    EXPECT_EQ(f.home.runs(), onShortcut + "\n" + offShortcut + "\n");
    EXPECT_EQ(f.owned(), false);
}

// The stored flag stands for a run that ended without cleaning up. A new link has no last state,
// so even an update to not focusing counts as a change and gets evaluated.
TEST(ZozedFocusMode, FirstUpdateAfterLaunchTurnsOffAFocusLeftOwned) {
    LinkFixture f;
    f.defaults.setBool(ZozedFocusMode::ownedKey, true);
    f.link->update(false, false);
    f.settle(1);
    EXPECT_EQ(f.home.runs(), offShortcut + "\n");
    EXPECT_EQ(f.owned(), false);
}

TEST(ZozedFocusMode, AFailedOnCommandIsLoggedAndLeavesNothingToTurnOff) {
    LinkFixture f;
    // Without its script the on-command cannot run, so the flag that update set to true has to go
    // back to false.
    std::filesystem::remove(f.home.folder / onShortcut);
    LogCapture log;
    f.link->update(true, false);
    f.settle(1);
    EXPECT_EQ(f.owned(), false);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Zozed: Shortcut Quillabode Focus On didn't run"});
    f.link->update(false, false);
    f.link->releaseForQuit();
    EXPECT_EQ(f.home.runs(), "") << "no off-command follows a failed on-command";
}

// The flag turns false when the off-command is queued and true again when it fails. Owning again
// is what makes the next stop try once more.
TEST(ZozedFocusMode, AFailedOffCommandKeepsOwningSoALaterEvaluationRetries) {
    LinkFixture f;
    f.home.command(offShortcut, "exit 1");
    f.link->update(true, false);
    f.link->update(false, false);
    f.settle(2);
    EXPECT_EQ(f.owned(), true) << "Do Not Disturb is still on and still ours";

    f.home.command(offShortcut);
    f.link->update(true, false); // focusing again while owned: nothing to run
    f.link->update(false, false);
    // Three in total, not four: the update to focusing found the flag already true and queued
    // nothing.
    f.settle(3);
    EXPECT_EQ(f.home.runs(), onShortcut + "\n" + offShortcut + "\n" + offShortcut + "\n");
    EXPECT_EQ(f.owned(), false);
}

TEST(ZozedFocusMode, AFailedOffCommandIsRetriedAtQuit) {
    LinkFixture f;
    f.home.command(offShortcut, "exit 1");
    f.link->update(true, false);
    f.link->update(false, false);
    f.settle(2);
    f.home.command(offShortcut);
    // The failure restored the flag, so the release still has something to turn off. It has
    // finished when the call returns.
    f.link->releaseForQuit();
    EXPECT_EQ(f.home.runs(), onShortcut + "\n" + offShortcut + "\n" + offShortcut + "\n");
    EXPECT_EQ(f.owned(), false);
}

// Three commands are queued before any result is applied. The first failure belongs to a decision
// that two later ones replaced; if it counted, the flag would end as false while Do Not Disturb is
// on.
TEST(ZozedFocusMode, AnOvertakenFailureDoesNotChangeTheFlag) {
    LinkFixture f;
    // The first on-command fails; the next one works.
    const auto marker = f.home.home.path() / "failed-once";
    // The first run finds no marker, creates it and fails. Later runs see the marker and succeed.
    f.home.command(onShortcut, "[ -e '" + marker.string() + "' ] && exit 0\ntouch '" + marker.string() + "'\nexit 1");
    f.link->update(true, false);
    f.link->update(false, false);
    f.link->update(true, false);
    f.settle(3);
    EXPECT_EQ(f.home.runs(), onShortcut + "\n" + offShortcut + "\n" + onShortcut + "\n");
    EXPECT_EQ(f.owned(), true) << "the last on-command worked; the first one's failure came too late to count";
}

TEST(ZozedFocusMode, QuittingTurnsOffOnlyWhatItOwns) {
    {
        LinkFixture f;
        f.link->update(true, false);
        f.settle(1);
        f.link->releaseForQuit();
        EXPECT_EQ(f.home.runs(), onShortcut + "\n" + offShortcut + "\n");
        EXPECT_EQ(f.owned(), false);
        // After the release the link ignores updates, so a late state change cannot start a
        // command during shutdown.
        f.link->update(false, false);
        f.link.reset();
        EXPECT_EQ(f.home.runs(), onShortcut + "\n" + offShortcut + "\n") << "nothing after the release";
    }
    {
        LinkFixture f;
        f.link->update(false, false);
        // Nothing was turned on, so quitting must not switch off a Do Not Disturb that the user
        // set.
        f.link->releaseForQuit();
        EXPECT_EQ(f.home.runs(), "");
    }
}

// Four commands are requested and the first one hangs. The release ends it, drops the three behind
// it and runs one off-command of its own. The last update had already set the flag to false, so
// the release cannot go by the flag alone while an off-command is still waiting.
TEST(ZozedFocusMode, QuittingWaitsBehindNothingAndStaysWithinItsBudget) {
    ZozedFocusModeOptions options;
    options.commandTimeout = 30;
    options.quitBudget = 6;
    LinkFixture f(true, options);
    // The on-command hangs; a second on and an off wait behind it.
    f.home.command(onShortcut, "exec sleep 30");
    f.link->update(true, false);
    f.link->update(false, false);
    f.link->update(true, false);
    f.link->update(false, false);
    // Waits until the on-command has really started; otherwise the release could drop it from the
    // queue and the list of runs would differ.
    ASSERT_TRUE(f.home.waitForRuns(onShortcut + "\n"));
    const auto start = std::chrono::steady_clock::now();
    f.link->releaseForQuit();
    // Within the budget, with room for a busy machine, and well short of the hung command's 30 s.
    EXPECT_LT(secondsSince(start), options.quitBudget + 10);
    EXPECT_EQ(f.home.runs(), onShortcut + "\n" + offShortcut + "\n")
        << "the queued commands were dropped, the off-command ran once";
    EXPECT_EQ(f.owned(), false);
    f.settle(0);
    EXPECT_EQ(f.owned(), false) << "results of the cut-short commands do not count";
}

TEST(ZozedFocusMode, AnOffCommandCutShortByQuittingIsNotLoggedAsAFailure) {
    ZozedFocusModeOptions options;
    options.commandTimeout = 30;
    options.quitBudget = 6;
    LinkFixture f(true, options);
    f.link->update(true, false);
    f.settle(1);
    // The session ends as the application quits: its off-command is still running when the release cuts it
    // short and turns off once more, which works.
    const std::string hung = (f.home.home.path() / "off-hung").string();
    // The first run leaves the marker and then hangs; the run started by the release finds the
    // marker and succeeds at once. With exec, sleep takes the place of the shell, so ending the
    // command ends the sleep too.
    f.home.command(offShortcut, "[ -e '" + hung + "' ] && exit 0\n: >'" + hung + "'\nexec sleep 30");
    LogCapture log;
    f.link->update(false, false);
    ASSERT_TRUE(f.home.waitForRuns(onShortcut + "\n" + offShortcut + "\n"));
    // The recorded run does not prove that the marker exists yet. If the release came before the
    // marker, its own off-command would hang as well, so the test polls for the file for up to 10
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(hung) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(hung)) << "the first off-command did not start hanging";
    f.link->releaseForQuit();
    EXPECT_EQ(f.home.runs(), onShortcut + "\n" + offShortcut + "\n" + offShortcut + "\n");
    EXPECT_EQ(f.owned(), false);
    EXPECT_FALSE(log.contains("didn't run")) << "the cancelled run was logged as a failure";
}

// If the off-command hangs during the release, quitting goes on once the budget is spent. The flag
// stays true, so the first update after the next launch turns Do Not Disturb off.
TEST(ZozedFocusMode, AHungOffCommandAtQuitEndsAtTheBudgetAndStaysOwned) {
    ZozedFocusModeOptions options;
    options.quitBudget = 2.5;
    LinkFixture f(true, options);
    f.link->update(true, false);
    f.settle(1);
    f.home.command(offShortcut, "exec sleep 30");
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    f.link->releaseForQuit();
    // The limit is 12.5 seconds, which leaves slack for a slow machine yet is far below the 30
    // seconds of the script.
    EXPECT_LT(secondsSince(start), options.quitBudget + 10);
    EXPECT_EQ(f.owned(), true) << "the next launch turns it off";
    EXPECT_TRUE(log.contains("Zozed: Shortcut Quillabode Focus Off didn't run"));
}

TEST(ZozedFocusMode, AHungCommandIsEndedByTheWatchdogAndCountsAsFailed) {
    ZozedFocusModeOptions options;
    options.commandTimeout = 0.3;
    LinkFixture f(true, options);
    // The command backgrounds a child that keeps its output open, then hangs itself.
    f.home.command(onShortcut, "sleep 30 &\nexec sleep 30");
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    f.link->update(true, false);
    f.settle(1);
    EXPECT_LT(secondsSince(start), 15);
    // A timeout is handled like any other failed on-command, so nothing is left to turn off.
    EXPECT_EQ(f.owned(), false);
    EXPECT_TRUE(log.contains("Zozed: Shortcut Quillabode Focus On didn't run"));
}

// The destructor must not wait out the 30 seconds, and a result posted by a destroyed link must
// not touch the store. The flag therefore keeps the true that update wrote, though the command
// never finished.
TEST(ZozedFocusMode, DestroyingTheLinkEndsARunningCommandAndDropsItsResult) {
    LinkFixture f;
    f.home.command(onShortcut, "exec sleep 30");
    f.link->update(true, false);
    ASSERT_TRUE(f.home.waitForRuns(onShortcut + "\n"));
    const auto start = std::chrono::steady_clock::now();
    f.link.reset();
    EXPECT_LT(secondsSince(start), 15);
    f.main.runPending();
    EXPECT_EQ(f.owned(), true) << "the result of a link that is gone changes nothing";
}

TEST(ZozedFocusMode, DefaultCommandsSwitchGnomeBannersWhileFocusing) {
    LinkFixture f;
    ScopedVariable backend("GSETTINGS_BACKEND", "keyfile");
    // Removes the recording scripts the fixture wrote, so that install puts the real ones in the
    // folder the link reads.
    std::filesystem::remove_all(f.home.folder);
    FocusModeCommands commands(FocusModeCommands::defaultFolder(),
                               std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources/focus-shortcuts");
    ASSERT_EQ(commands.install(), std::nullopt);
    // Asks gsettings in a new process each time, so the answer is the stored value and not one
    // cached here. The output ends with a newline, which the comparisons include.
    auto banners = [] {
        ProcessRequest request;
        request.executable = "gsettings";
        request.searchPath = true;
        request.arguments = {"get", "org.gnome.desktop.notifications", "show-banners"};
        return ProcessRunner::run(request).output;
    };
    EXPECT_EQ(banners(), "true\n");
    f.link->update(true, false);
    f.settle(1);
    EXPECT_EQ(banners(), "false\n");
    f.link->update(false, false);
    f.settle(2);
    EXPECT_EQ(banners(), "true\n");
    f.link->update(true, false);
    f.settle(3);
    EXPECT_EQ(banners(), "false\n");
    // Needs no settle: the release runs the off-command before it returns, so the banners can be
    // read at once.
    f.link->releaseForQuit();
    EXPECT_EQ(banners(), "true\n") << "quitting while focusing turns it back";
}
