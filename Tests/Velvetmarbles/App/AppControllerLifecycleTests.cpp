/*
 * Checks what the running application saves and lets go of when the machine sleeps, the
 * application quits, a character is swapped out or the controller is destroyed. Most tests launch
 * first, then remove a saved file or clear the log, so that whatever is found afterwards came from
 * the event under test. The log shows the order of the steps, while the timer file and the
 * preferences show what would survive into the next launch.
 */
#include "AppRig.hpp"

#include "Focus/FocusTimerStore.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

TEST(AppControllerLifecycle, WillSleepPausesAndSavesBeforeTheMachineSleeps) {
    AppRig rig;
    auto& controller = rig.launch();
    // The launch has already written this file, so its presence would prove nothing unless it is
    // removed first.
    std::filesystem::remove(rig.timerFile());
    rig.log.clear();
    rig.systemEvents.send(SystemEvent::willSleep);
    // Only Zozed is on the desktop, yet Vida and the intern are paused too: sleeping reaches the
    // runtimes whether or not they are shown.
    EXPECT_TRUE(rig.log.containsInOrder({"vida.pause", "vida.saveFrame:1", "intern.pause"})) << rig.log.text();
    EXPECT_NE(controller.focusLight().timerSession().timer.status(), TimerStatus::running);
    EXPECT_TRUE(rig.defaults.contains("dedazud.zozed.frame"));
    EXPECT_TRUE(std::filesystem::exists(rig.timerFile())); // saved again
}

// Hiding the panels must not change the saved set, or the next launch would come up with nobody on
// the desktop.
TEST(AppControllerLifecycle, TerminationSavesAndReleases) {
    AppRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock"});
    auto& controller = rig.launch();
    rig.log.clear();
    controller.applicationWillTerminate();
    EXPECT_TRUE(rig.log.containsInOrder({"control.stop", "onboarding.cleanup", "panel:zozed.orderOut",
                                         "panel:clock.orderOut", "vida.pause", "intern.shutdown"}))
        << rig.log.text();
    EXPECT_FALSE(controller.host()->isVisible());
    // The collection stays as it was for the next launch.
    EXPECT_EQ(controller.host()->onScreen().ids(), (std::vector<std::string>{"zozed", "clock"}));
    EXPECT_TRUE(std::filesystem::exists(rig.timerFile()));
    // Quitting twice does the steps once.
    rig.log.clear();
    controller.applicationWillTerminate();
    EXPECT_TRUE(rig.log.entries().empty());
}

// Quitting can come before launching. Control is still stopped, but no timer file is written,
// since no timer was loaded.
TEST(AppControllerLifecycle, TerminationBeforeLaunchIsSafe) {
    AppRig rig;
    rig.make().applicationWillTerminate();
    EXPECT_FALSE(std::filesystem::exists(rig.timerFile()));
    EXPECT_TRUE(rig.log.contains("control.stop"));
}

TEST(AppControllerLifecycle, SwappingTheLightOutSavesItsTimerAndFrame) {
    AppRig rig;
    auto& controller = rig.launch();
    std::filesystem::remove(rig.timerFile());
    // The frame is removed as well, so only the swap can bring it back.
    rig.defaults.remove("dedazud.zozed.frame");
    rig.neighbours.vida->onOpenSettings(); // Vida is not on screen: nothing to focus
    EXPECT_EQ(controller.host()->activeID(), "zozed");
    rig.neighbours.library->model().onUse("vida");
    EXPECT_EQ(controller.host()->activeID(), "vida");
    EXPECT_TRUE(rig.log.containsInOrder({"panel:zozed.orderOut", "panel:vida.orderFront"}));
    EXPECT_TRUE(std::filesystem::exists(rig.timerFile()));
    EXPECT_TRUE(rig.defaults.contains("dedazud.zozed.frame"));
    EXPECT_FALSE(controller.focusLight().shown());
}

TEST(AppControllerLifecycle, CallbacksDoNothingOnceTheControllerIsGone) {
    AppRig rig;
    rig.launch();
    // These are copies, so they can still be called after the controller is gone, as a late event
    // would do.
    auto onUse = rig.neighbours.library->model().onUse;
    auto onChange = rig.neighbours.control->onChange;
    rig.controller.reset();
    rig.log.clear();
    const auto before = rig.defaults.string("collection.activeCharacter");
    onUse("vida");
    onChange();
    rig.notifications.post("ZozedFocusModeChanged");
    rig.systemEvents.send(SystemEvent::willSleep);
    EXPECT_TRUE(rig.log.entries().empty()) << rig.log.text();
    // Using Vida would normally store her as the focused character, so an unchanged value shows
    // that the callback stopped early.
    EXPECT_EQ(rig.defaults.string("collection.activeCharacter"), before);
}
