/*
 * Sends system events through the rig's fake source and reads the controller's reaction from the
 * shared call log, the panel frames and the stored defaults. The log is cleared right before the
 * event under test, so the calls made by launch or by an earlier event do not count.
 */
#include "AppRig.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

TEST(AppControllerSystemEvents, SleepSuspendsTheTutorialAndPausesEveryCharacter) {
    AppRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock"});
    // The ledger came on the desktop once and left it again.
    rig.launch().packRuntime("verivu");
    rig.log.clear();
    rig.systemEvents.send(SystemEvent::willSleep);
    std::string missing;
    EXPECT_TRUE(rig.log.containsInOrder({"onboarding.suspended:1", "onboarding.pausePresentation", "vida.pause",
                                         "vida.saveFrame:1", "intern.pause", "pack:clock.pauseTimer"},
                                        &missing))
        << missing << "\n"
        << rig.log.text();
    // Every pack character made is paused, on screen or not.
    EXPECT_TRUE(rig.log.contains("pack:verivu.pauseTimer"));
    EXPECT_FALSE(rig.log.contains("onboarding.showStep"));
}

TEST(AppControllerSystemEvents, WakeShowsAPendingTutorialStepAgain) {
    struct Case {
        std::optional<TutorialState> tutorial;
        bool installPrompt;
        bool shown;
    };
    // A tutorial state alone is not enough: the third case has one without a step and shows
    // nothing. The install prompt in the fourth brings the step back with no tutorial at all.
    for (const Case& c : {Case{std::nullopt, false, false}, Case{TutorialState(false), false, true},
                          Case{TutorialState(std::nullopt, false), false, false}, Case{std::nullopt, true, true}}) {
        AppRig rig;
        rig.launch();
        rig.neighbours.onboarding->tutorial = c.tutorial;
        rig.neighbours.onboarding->installPrompt = c.installPrompt;
        rig.systemEvents.send(SystemEvent::willSleep);
        rig.log.clear();
        rig.systemEvents.send(SystemEvent::didWake);
        // Index 0 means the suspension is lifted before anything else, so the step is never shown
        // while the tutorial still counts as suspended.
        EXPECT_EQ(rig.log.indexOf("onboarding.suspended:0"), 0) << rig.log.text();
        EXPECT_EQ(rig.log.contains("onboarding.showStep"), c.shown) << rig.log.text();
    }
}

TEST(AppControllerSystemEvents, LockAndSessionSwitchPauseOnlyTheBreathingGuide) {
    for (const auto event : {SystemEvent::screenIsLocked, SystemEvent::sessionDidResignActive}) {
        AppRig rig;
        rig.launch();
        rig.log.clear();
        rig.systemEvents.send(event);
        // The whole log is compared, so a pause of any other character, as sleep causes, would
        // fail here.
        EXPECT_EQ(rig.log.entries(), std::vector<std::string>{"vida.pause"});
    }
}

TEST(AppControllerSystemEvents, AScreenChangePullsPanelsBackAndSavesTheirFrames) {
    AppRig rig;
    auto& controller = rig.launch();
    (void)controller;
    // The light stood on a screen that is gone.
    rig.neighbours.lightPanel->setFrame(Rect(2000, 300, 120, 200));
    rig.neighbours.vida->cueShown = true;
    rig.log.clear();
    rig.systemEvents.send(SystemEvent::screenParametersChanged);
    EXPECT_TRUE(rig.log.containsInOrder({"vida.anchorCue", "vida.saveFrame:1"})) << rig.log.text();
    // The right edge of the 1440-point screen less the panel's width gives 1440 - 120 = 1320; the
    // height of 300 was already on the screen and stays.
    EXPECT_EQ(rig.neighbours.lightPanel->frame(), Rect(1320, 300, 120, 200));
    EXPECT_EQ(rig.defaults.string("dedazud.zozed.frame"), "{{1320, 300}, {120, 200}}");
}
