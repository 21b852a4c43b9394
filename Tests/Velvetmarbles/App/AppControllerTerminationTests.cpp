/*
 * Checks how the controller shuts down: the order of its steps, that they run once, and when its
 * hold on Do Not Disturb is given up. The recording focus commands and, in the first test, a
 * defaults observer write into the same log as the fakes, so one list shows the order across all
 * of them. The last test runs a real Qt event loop and real signals to compare the routes into
 * that shutdown.
 */
#include "AppRig.hpp"

#include "App/ApplicationMain.hpp"
#include "Focus/FocusTimerStore.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/QuitSignals.hpp"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// Puts the entry reported by containsInOrder and the whole log into the failure message, since a
// bare false would not tell which step moved.
void expectCallsInOrder(const CallLog& log, const std::vector<std::string>& expected) {
    std::string missing;
    EXPECT_TRUE(log.containsInOrder(expected, &missing)) << "missing or out of order: " << missing << "\n"
                                                         << log.text();
}

} // namespace

TEST(AppControllerTermination, StepsRunInOrder) {
    AppRig rig;
    auto commands = std::make_shared<RecordingFocusCommands>(rig.log);
    rig.neighbours.focusCommands = commands;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock"});
    auto& controller = rig.launch();
    // Do Not Disturb is on, and ours.
    rig.defaults.setBool("zozed.focusMode.enabled", true);
    rig.defaults.setBool("zozed.focusMode.owned", true);
    // Writes to the defaults join the calls in the log, which is how the clearing of the owned
    // flag can be placed after the command and before the saving of the light's frame.
    rig.defaults.addObserver([&](const std::string& key) { rig.log.add("defaults:" + key); });
    // Launch may have left a timer file. With it gone, a file found while the command runs can
    // only come from the termination itself.
    std::filesystem::remove(rig.timerFile());
    bool timerSavedBeforeRelease = false;
    commands->onRun = [&](std::string_view) { timerSavedBeforeRelease = std::filesystem::exists(rig.timerFile()); };
    rig.log.clear();

    controller.applicationWillTerminate();
    expectCallsInOrder(rig.log, {
                                    "control.stop",                   // 2
                                    "onboarding.cleanup",             // 4
                                    "panel:zozed.orderOut",           // 8: the host shuts down
                                    "panel:clock.orderOut",           //
                                    "focus.run:Quillabode Focus Off", // 10
                                    "defaults:zozed.focusMode.owned", //
                                    "defaults:dedazud.zozed.frame",   // 11
                                    "vida.pause",                     // 12
                                    "vida.saveFrame:1",               //
                                    "intern.shutdown",                // 13
                                    "panel:clock.orderOut",           // 14, every pack character made
                                    "hotkeys.unregister:1/6144/1",    // 15
                                });
    // A pack character that never came on the desktop was never made, and has nothing to put away.
    EXPECT_FALSE(rig.log.contains("panel:verivu.orderOut"));
    EXPECT_TRUE(timerSavedBeforeRelease);
    // The ordered check would also pass if the command ran a second time, so the runs are counted.
    EXPECT_EQ(rig.log.count("focus.run:Quillabode Focus Off"), 1);
    EXPECT_EQ(rig.defaults.boolean("zozed.focusMode.owned"), false);
    EXPECT_FALSE(controller.host()->isVisible());

    // Once only, whoever asks again.
    rig.log.clear();
    // The observer on the defaults is still attached, so a repeated write it reports would show up
    // here as well as a repeated call.
    controller.applicationWillTerminate();
    EXPECT_TRUE(rig.log.entries().empty()) << rig.log.text();
}

TEST(AppControllerTermination, NoDoNotDisturbToReleaseRunsNoCommand) {
    AppRig rig;
    auto commands = std::make_shared<RecordingFocusCommands>(rig.log);
    rig.neighbours.focusCommands = commands;
    // Only `enabled` is set. Without `owned` the mode is not the controller's to turn off.
    rig.defaults.setBool("zozed.focusMode.enabled", true);
    auto& controller = rig.launch();
    controller.applicationWillTerminate();
    EXPECT_TRUE(rig.log.startingWith("focus.run").empty()) << rig.log.text();
}

TEST(AppControllerTermination, AFailedReleaseKeepsOwningDoNotDisturbForTheNextLaunch) {
    AppRig rig;
    auto commands = std::make_shared<RecordingFocusCommands>(rig.log);
    commands->fails = true;
    rig.neighbours.focusCommands = commands;
    auto& controller = rig.launch();
    rig.defaults.setBool("zozed.focusMode.enabled", true);
    rig.defaults.setBool("zozed.focusMode.owned", true);
    controller.applicationWillTerminate();
    EXPECT_EQ(rig.log.count("focus.run:Quillabode Focus Off"), 1);
    // Contrast with the ordered test, where a successful run sets the flag to false: after a
    // failed one it stays true, so the ownership is not lost with the process.
    EXPECT_EQ(rig.defaults.boolean("zozed.focusMode.owned"), true);
}

namespace {

/// Quits the launched controller of a fresh rig by the given route, with the application's real
/// quit path in between, and answers what the fakes saw from the request on.
std::vector<std::string> quitBy(const std::function<void(AppRig&)>& route) {
    AppRig rig;
    rig.launch();
    rig.log.clear();
    // The fake shell hands the request on to the real one, which ends the event loop.
    QtApplicationShell shell;
    rig.application.onTerminate = [&shell] { shell.terminate(); };
    sigset_t previous;
    // With a null set this only reads the thread's mask, which is put back at the end so that the
    // blocked quit signals do not leak into later tests.
    pthread_sigmask(SIG_SETMASK, nullptr, &previous);
    std::vector<std::string> seen;
    {
        QuitSignals quitSignals;
        QObject context;
        connectQuitPath(quitSignals, rig.application, *rig.controller, context);
        bool timedOut = false;
        // Ends the loop after five seconds, so a broken quit path fails the test and does not hang
        // it. The timer is bound to `context` and dies with it, so it cannot fire later into a
        // `timedOut` that is gone.
        QTimer::singleShot(5000, &context, [&timedOut] {
            timedOut = true;
            QCoreApplication::quit();
        });
        // The route runs before the loop does. Quitting a loop that has not started has no effect,
        // so the request must still be waiting when exec() begins.
        route(rig);
        QCoreApplication::exec();
        EXPECT_FALSE(timedOut) << "the event loop did not end";
        // Copied inside the block, before the quit path's objects are destroyed, so nothing logged
        // during their teardown is included.
        seen = rig.log.entries();
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return seen;
}

// Matches the start of the text, whatever name follows "Quit ", and leaves at the first match; the
// failure is reached only when no item fits.
void quitFromTheMenu(AppRig& rig) {
    for (QAction* action : rig.statusBar.item->menu()->actions())
        if (action->text().startsWith(QStringLiteral("Quit "))) return action->trigger();
    ADD_FAILURE() << "no Quit item";
}

} // namespace

TEST(AppControllerTermination, QuitSignalsTakeTheSamePathAsTheMenusQuit) {
    const auto menu = quitBy(quitFromTheMenu);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front(), "app.terminate");
    // Counted on the menu's own run, because the comparison below would accept a step that ran
    // twice on both routes.
    EXPECT_EQ(std::count(menu.begin(), menu.end(), "control.stop"), 1);
    EXPECT_EQ(std::count(menu.begin(), menu.end(), "intern.shutdown"), 1);
    // By default each of these signals ends the process, so reaching the comparison at all shows
    // that it was taken over.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // Directed at this thread, where the quit signals are blocked and read.
        EXPECT_EQ(quitBy([signal](AppRig&) { raise(signal); }), menu) << strsignal(signal);
    }
}
