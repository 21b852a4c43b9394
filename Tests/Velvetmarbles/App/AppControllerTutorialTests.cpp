/*
 * Drives the tutorial's callbacks on a launched controller. onStart reduces the desktop to the
 * focus light and gives it a demo timer held in memory; onCleanup brings back the user's
 * characters, their visibility and the timer. The tests check both ends and that nothing in
 * between reaches the saved set, the saved active character or the timer file. Others follow
 * single messages between controller and tutorial, such as arrival frames, menu tracking and the
 * login answer. Saved characters and timers are seeded before launch, which reads them.
 */
#include "AppRig.hpp"

#include "App/QuickActions.hpp"
#include "Characters/ArtPixelGrid.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Focus/FocusTimerStore.hpp"
#include "Host/OnScreenSet.hpp"
#include "Menus/MenuModel.hpp"
#include "Settings/OnboardingController.hpp"
#include "Settings/SettingsModel.hpp"
#include "TestSupport.hpp"

#include <QMenu>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// A key that was never written reads as an empty list, so a comparison fails with a readable
// difference and no empty optional is opened.
std::vector<std::string> savedSet(const SettingsStore& defaults) {
    return defaults.stringArray(OnScreenSet::persistenceKey).value_or(std::vector<std::string>{});
}

} // namespace

TEST(AppControllerTutorial, OnlyTheFocusLightStandsDuringTheTutorialAndTheUsersSetComesBack) {
    AppRig rig;
    rig.defaults.setStringArray(OnScreenSet::persistenceKey, {"zozed", "vida", "clock"});
    rig.defaults.setString("collection.activeCharacter", "vida");
    auto& controller = rig.launch();
    auto& tutorial = *rig.neighbours.onboarding;
    ASSERT_EQ(controller.host()->activeID(), "vida");

    tutorial.onStart();
    EXPECT_EQ(controller.host()->onScreen().ids(), std::vector<std::string>{"zozed"});
    EXPECT_EQ(controller.host()->activeID(), "zozed");
    EXPECT_TRUE(controller.host()->isVisible());
    EXPECT_TRUE(controller.focusLight().timerSession().isDemo());
    // The one-character desktop of the tutorial is never saved as the user's.
    EXPECT_EQ(savedSet(rig.defaults), (std::vector<std::string>{"zozed", "vida", "clock"}));
    // Host and store differ on purpose here: the host's active character is the light, while the
    // store still names the one to return to.
    EXPECT_EQ(rig.defaults.string("collection.activeCharacter"), "vida");
    // The card stands by the focus light, in its colours.
    EXPECT_EQ(tutorial.attachment().palette, DialoguePalette::zozed);

    tutorial.onCleanup();
    EXPECT_EQ(controller.host()->onScreen().ids(), (std::vector<std::string>{"zozed", "vida", "clock"}));
    EXPECT_EQ(controller.host()->activeID(), "vida");
    EXPECT_FALSE(controller.focusLight().timerSession().isDemo());
    EXPECT_EQ(savedSet(rig.defaults), (std::vector<std::string>{"zozed", "vida", "clock"}));
    // The palette follows the active character, so it changes back without a call of its own for
    // the card.
    EXPECT_EQ(tutorial.attachment().palette, DialoguePalette::vida);
}

TEST(AppControllerTutorial, TheStartLeavesTheStandingLightStandingAndClosesTheSettingsWindow) {
    AppRig rig;
    rig.defaults.setStringArray(OnScreenSet::persistenceKey, {"zozed", "vida", "clock"});
    rig.defaults.setString("collection.activeCharacter", "vida");
    auto& controller = rig.launch();
    auto& tutorial = *rig.neighbours.onboarding;
    // The window has to be open beforehand, or the later check that it is closed would pass
    // without the tutorial doing anything.
    rig.neighbours.library->present(std::nullopt);
    ASSERT_TRUE(rig.neighbours.library->visible);
    ASSERT_TRUE(rig.neighbours.lightPanel->isVisible());
    rig.log.clear();

    tutorial.onStart();
    // Hiding and showing the light's panel again in one step can leave it unmapped under a window manager.
    EXPECT_FALSE(rig.log.contains("panel:zozed.orderOut")) << rig.log.text();
    EXPECT_TRUE(rig.neighbours.lightPanel->isVisible());
    EXPECT_FALSE(rig.neighbours.library->visible);
    EXPECT_TRUE(rig.log.contains("library.orderOut"));
    EXPECT_EQ(controller.host()->onScreen().ids(), std::vector<std::string>{"zozed"});
    EXPECT_EQ(controller.host()->activeID(), "zozed");
    // The others do leave the desktop; only the light, which belongs to both the old set and the
    // tutorial's, is spared the hiding.
    EXPECT_FALSE(rig.neighbours.vida->shown());

    tutorial.onCleanup();
    EXPECT_EQ(controller.host()->onScreen().ids(), (std::vector<std::string>{"zozed", "vida", "clock"}));
    EXPECT_EQ(controller.host()->activeID(), "vida");
}

TEST(AppControllerTutorial, ALiveChangeOfTheDesktopsReducedMotionReachesTheTutorial) {
    AppRig rig;
    rig.launch();
    rig.log.clear();
    // Set after launch, so the value must arrive through the change notification and not through
    // what was read at the start.
    rig.reduceMotion.set(true);
    EXPECT_TRUE(rig.log.contains("onboarding.reduceMotionChanged:1")) << rig.log.text();
    rig.reduceMotion.set(false);
    EXPECT_TRUE(rig.log.contains("onboarding.reduceMotionChanged:0")) << rig.log.text();
}

TEST(AppControllerTutorial, HiddenCharactersAreShownDuringTheTutorialAndHiddenAgainAfter) {
    AppRig rig;
    auto& controller = rig.launch();
    auto& tutorial = *rig.neighbours.onboarding;
    // Hides the characters by the global hot key with identifier 1 and modifiers 0x1800, which is
    // 6144 in decimal, the form in which the termination test sees it unregistered.
    rig.hotKeys.press(1, 0x1800);
    ASSERT_FALSE(controller.host()->isVisible());
    tutorial.onStart();
    EXPECT_TRUE(controller.host()->isVisible());
    tutorial.onCleanup();
    EXPECT_FALSE(controller.host()->isVisible());
}

TEST(AppControllerTutorial, TheUsersTimerIsSetAsideAndNeverReachesTheTimerFileAsTheDemo) {
    AppRig rig;
    FocusTimer mine;
    // Started 100 seconds ago and saved while running. Launch hands it back paused, so the later
    // comparisons use `users`, taken from the session, and not `mine`.
    mine.start(rig.scheduler.now() - 100);
    FocusTimerStore(rig.timerFile()).save(mine);
    auto& controller = rig.launch();
    const FocusTimer users = controller.focusLight().timerSession().timer;
    ASSERT_EQ(users.status(), TimerStatus::paused);
    auto& tutorial = *rig.neighbours.onboarding;

    tutorial.onStart();
    EXPECT_EQ(controller.focusLight().timerSession().timer.status(), TimerStatus::idle);
    // During the demo `timer` is the demo's and persistentTimer() is the one set aside. Whatever
    // saves the session must take the second.
    EXPECT_EQ(controller.focusLight().timerSession().persistentTimer(), users);
    // Time passes under the demo. The user's paused timer must come back without having lost any
    // of these 30 seconds.
    rig.scheduler.advance(30);
    tutorial.onCleanup();
    EXPECT_EQ(controller.focusLight().timerSession().timer, users);
    EXPECT_EQ(FocusTimerStore(rig.timerFile()).load(rig.scheduler.now()), users);
}

TEST(AppControllerTutorial, TheDemoCountsWhateverTheTimerFileAndTheFileKeepsTheUsersTimer) {
    AppRig rig;
    // The user's own timer (50, 10 and 30 minutes, three sessions done, rests started by hand), with a folder
    // in its file's place for now: the file is there but cannot be read.
    const auto file = rig.timerFile();
    const auto parked = file.parent_path() / "parked.json";
    const TimerSettings settings{50, 10, 30, 4, false};
    // Both values of 3000 are the 50 minutes of focus in seconds: the timer is idle, so nothing
    // has been counted off yet.
    const FocusTimer theirs =
        FocusTimer::fromStoredFields(settings, TimerPhase::focus, TimerStatus::idle, 3000, 3, std::nullopt, 3000);
    FocusTimerStore(parked).save(theirs);
    // The raw text is kept because comparing loaded timers would miss a rewrite that changes the
    // file but not its meaning.
    const std::string bytes = readText(parked);
    // The inner folder makes the one in the file's place non-empty, so neither a plain remove nor
    // renaming a file onto it succeeds. A save attempted by the demo could not quietly replace it.
    std::filesystem::create_directories(file / "inside");
    auto& controller = rig.launch();
    const auto& light = controller.focusLight();
    ASSERT_TRUE(light.timerProblem());
    auto& tutorial = *rig.neighbours.onboarding;
    tutorial.onStart();
    ASSERT_TRUE(light.timerSession().isDemo());

    // Start focus: the demo counts its own focus length, in memory, and the tutorial moves on.
    rig.log.clear();
    controller.quickActions().primaryAction();
    EXPECT_EQ(light.timerSession().timer.status(), TimerStatus::running);
    // 25 × 60 = 1500, not the 3000 of the user's timer, so the demo runs on settings of its own.
    EXPECT_EQ(light.timerSession().timer.phaseDuration(), 1500);
    EXPECT_EQ(controller.spriteView().stateDescription(), "Focus, 25:00 remaining");
    EXPECT_TRUE(
        rig.log.contains("onboarding.send:" + std::to_string(static_cast<int>(TutorialEvent::startedOrClosed))));
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));

    // The file reads again during the tutorial: the demo goes on as it was and nothing is written.
    std::filesystem::remove_all(file);
    // A file cannot be renamed onto a folder, which is why the folder is removed first.
    std::filesystem::rename(parked, file);
    rig.scheduler.advance(30);
    controller.quickActions().primaryAction();
    EXPECT_EQ(light.timerSession().timer.status(), TimerStatus::paused);
    // 1500 - 30 = 1470: the demo counted straight through the change of the file under it.
    EXPECT_EQ(light.timerSession().timer.remainingSeconds(), 1470);
    controller.quickActions().secondaryAction();
    controller.quickActions().primaryAction();
    // A whole focus length is enough to end the phase, whether the count goes on from 1470 or
    // starts again at 1500.
    rig.scheduler.advance(1500);
    EXPECT_EQ(light.timerSession().timer.phase(), TimerPhase::shortBreak);
    // Checked after a start, a pause and a change of phase, each a moment at which a user's own
    // timer might be saved.
    EXPECT_EQ(readText(file), bytes);

    // Afterwards the light holds the user's timer as the file holds it, and the file is as it was.
    tutorial.onCleanup();
    EXPECT_FALSE(light.timerSession().isDemo());
    EXPECT_FALSE(light.timerProblem());
    EXPECT_EQ(light.timerSession().timer, theirs);
    // 3000 seconds are 50:00, so the view was refreshed from the restored timer and no longer
    // shows the demo's break.
    EXPECT_EQ(controller.spriteView().badge(), "50:00");
    EXPECT_EQ(readText(file), bytes);
}

TEST(AppControllerTutorial, ACharacterThatIsGoneIsNotBroughtBackButTheTimerIs) {
    AppRig rig;
    rig.defaults.setStringArray(OnScreenSet::persistenceKey, {"zozed", "vida"});
    rig.defaults.setString("collection.activeCharacter", "vida");
    auto& controller = rig.launch();
    auto& tutorial = *rig.neighbours.onboarding;
    tutorial.onStart();
    // The catalogue no longer lists the breathing guide when the tutorial ends.
    auto& entries = rig.characters.entries;
    // Removes the guide between start and cleanup, while she is both in the set to restore and the
    // character to make active. `entries` is a reference, so the rig's own list changes.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const auto& entry) { return entry.id == "vida"; }),
                  entries.end());
    tutorial.onCleanup();
    EXPECT_EQ(controller.host()->onScreen().ids(), std::vector<std::string>{"zozed"});
    // Failing to find the former active character must not cut the cleanup short before the demo
    // timer is replaced.
    EXPECT_FALSE(controller.focusLight().timerSession().isDemo());
}

TEST(AppControllerTutorial, ArrivalFramesLiftTheLightByItsOwnArtPixelsAndLightItsLensInTurn) {
    AppRig rig;
    auto& controller = rig.launch();
    auto& tutorial = *rig.neighbours.onboarding;
    auto& panel = *rig.neighbours.lightPanel;
    auto& view = controller.spriteView();
    const Rect home = panel.frame();
    // The view's own bounds, scale and size flag measure the art pixel, not the standard grid over the panel.
    view.resize(static_cast<int>(home.width()) + 37, static_cast<int>(home.height()) + 53);
    // Scale and size flag are set before unit() is read below, since the expected lifts have to
    // use the pixel the view has in its final state.
    view.setRenderingScale(3);
    view.setContinuousSize(true);
    const double pixel = view.unit();
    const auto& grid = ArtPixelGrid::zozed();
    // The measure that would be wrong here: the height of the standard grid fitted into the panel
    // less 16 points on each side, divided by the rows of the canvas.
    const double standard =
        grid.rect(Rect(0, 0, home.width(), home.height()).insetBy(16, 16), panel.backingScaleFactor(), false).height() /
        grid.canvas.height;
    ASSERT_GT(pixel, 0);
    ASSERT_GT(std::abs(pixel - standard), 0.01) << "the case must tell the two measures apart";

    struct Frame {
        int number;
        double lift;
    };
    // Each lift counts from `home`, not from the frame before: frame 0 stands 6 art pixels above
    // it, frame 1 stands 3 above, not 9, and frame 2 is back down. The frame number is also the
    // lens to light.
    for (const Frame frame : {Frame{0, 6}, Frame{1, 3}, Frame{2, 0}}) {
        tutorial.onArrivalFrame(frame.number);
        EXPECT_DOUBLE_EQ(panel.frame().minY(), home.minY() + frame.lift * pixel) << frame.number;
        EXPECT_DOUBLE_EQ(panel.frame().minX(), home.minX());
        EXPECT_EQ(view.tutorialLens(), frame.number);
    }
    EXPECT_EQ(panel.frame(), home);
    // Put back: the light stands where it stood, lit by its timer again.
    tutorial.onArrivalFrame(1);
    // Frame 1 has just raised the light by 3 art pixels again, so the empty frame has something to
    // undo. Straight after frame 2, already at home, the position check would prove nothing.
    tutorial.onArrivalFrame(std::nullopt);
    EXPECT_EQ(panel.frame(), home);
    EXPECT_FALSE(view.tutorialLens());
}

TEST(AppControllerTutorial, TheCardStandsByTheActiveCharacterInScreenCoordinates) {
    AppRig rig;
    auto& controller = rig.launch();
    (void)controller;
    auto& tutorial = *rig.neighbours.onboarding;
    const Rect frame = rig.neighbours.lightPanel->frame();
    const auto place = tutorial.attachment();
    // Bounds are compared with the panel's frame on the screen, so an artwork given in the panel's
    // own coordinates fails wherever the panel stands away from the origin.
    EXPECT_GE(place.artwork.minX(), frame.minX());
    EXPECT_LE(place.artwork.maxX(), frame.maxX());
    EXPECT_GE(place.faceY, frame.minY());
    EXPECT_LE(place.faceY, frame.maxY());
    EXPECT_FALSE(place.visibleFrame.isEmpty());
}

TEST(AppControllerTutorial, TheTutorialsEscapeKeyGoesToTheTutorial) {
    AppRig rig;
    rig.launch();
    rig.log.clear();
    // Delivered by its identity, unlike the press by number and modifiers that hides the
    // characters, because this key belongs to the tutorial and is only passed on to it.
    rig.hotKeys.deliver(OnboardingController::escapeIdentity);
    EXPECT_TRUE(rig.log.contains("onboarding.hotKey")) << rig.log.text();
}

TEST(AppControllerTutorial, YesTurnsLaunchAtLoginOnAndNotNowLeavesItAlone) {
    AppRig rig;
    auto& controller = rig.launch();
    auto& tutorial = *rig.neighbours.onboarding;
    // Refusing must leave no error on either side, neither in the answer for the card nor in the
    // settings model.
    EXPECT_EQ(tutorial.onLogin(false), std::nullopt);
    EXPECT_EQ(controller.settingsModel().loginError.get(), std::nullopt);
    // Without a login item here, the settings' own message goes to the card.
    const auto error = tutorial.onLogin(true);
    ASSERT_TRUE(error);
    // Card and settings window have to show one and the same message, so the answer is compared
    // with the model's error and not with a fixed text.
    EXPECT_EQ(*error, controller.settingsModel().loginError.get());
}

TEST(AppControllerTutorial, TheTutorialHearsWhenTheFirstMenuOpensAndTheLastOneCloses) {
    AppRig rig;
    rig.launch();
    rig.log.clear();
    QMenu* tray = rig.statusBar.item->menu();
    tray->popup(QPoint(10, 10));
    // The 3 is a TutorialEvent written as its integer, as the fake logs every event sent;
    // reordering that enum changes this expectation.
    EXPECT_TRUE(rig.log.containsInOrder({"onboarding.menuTracking:1", "onboarding.send:3"})) << rig.log.text();
    tray->hide();
    EXPECT_FALSE(rig.log.contains("onboarding.menuTracking:0"));
    // One turn later, so that a menu opening right after still counts.
    rig.scheduler.runPosted();
    EXPECT_TRUE(rig.log.contains("onboarding.menuTracking:0")) << rig.log.text();
}

TEST(AppControllerTutorial, ACharacterChosenDuringTheTutorialTakesTheCardAndTheEarlierCollectionComesBack) {
    // "Use" in the settings, a character from the swap menu, and "swap back" to the one the light replaced.
    struct Case {
        const char* name;
        std::function<void(AppController&)> choose;
    };
    const Case cases[] = {
        {"use", [](AppController& controller) { controller.settingsModel().onUse("vida"); }},
        {"swap",
         [](AppController& controller) {
             // The menu names its character through representedID, not through the title, so the
             // identifier has to be set for the command to find her.
             auto item = MenuItem::command("Vida", "swapCharacter");
             item.representedID = "vida";
             controller.perform(item);
         }},
        {"swap back", [](AppController& controller) { controller.perform(MenuItem::command("Back", "swapBack")); }},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        AppRig rig;
        rig.defaults.setStringArray(OnScreenSet::persistenceKey, {"zozed", "clock"});
        rig.defaults.setString("collection.activeCharacter", "clock");
        // Gives "swap back" its target. All three ways then end at the same character, and one set
        // of expectations serves them all.
        rig.defaults.setString("dedazud.zozed.previousCharacter", "vida");
        auto& controller = rig.launch();
        auto& tutorial = *rig.neighbours.onboarding;
        tutorial.onStart();
        // The fake's state is set by hand to a step under way, so the choice below falls within a
        // tutorial; it is emptied again before the cleanup.
        tutorial.tutorial = TutorialState(TutorialStep::login, false);
        rig.log.clear();

        item.choose(controller);
        // The chosen character is the active one at once, and the card goes to stand beside her in her colours.
        EXPECT_EQ(controller.host()->onScreen().ids(), std::vector<std::string>{"vida"});
        EXPECT_EQ(controller.host()->activeID(), "vida");
        EXPECT_TRUE(rig.neighbours.vida->shown());
        // The order matters: the card's place and palette come from the active character, so
        // anchoring first would put it beside the former one.
        EXPECT_TRUE(rig.log.containsInOrder({"library.setActive:vida:vida", "onboarding.anchor"})) << rig.log.text();
        EXPECT_EQ(tutorial.attachment().palette, DialoguePalette::vida);
        // The tutorial's desktop is still not the user's.
        EXPECT_EQ(savedSet(rig.defaults), (std::vector<std::string>{"zozed", "clock"}));
        EXPECT_EQ(rig.defaults.string("collection.activeCharacter"), "clock");

        tutorial.tutorial.reset();
        tutorial.onCleanup();
        // The chosen character was never in the user's set, so she goes again, and the clock is
        // active as before the tutorial.
        EXPECT_EQ(controller.host()->onScreen().ids(), (std::vector<std::string>{"zozed", "clock"}));
        EXPECT_EQ(controller.host()->activeID(), "clock");
        EXPECT_EQ(savedSet(rig.defaults), (std::vector<std::string>{"zozed", "clock"}));
        EXPECT_EQ(rig.defaults.string("collection.activeCharacter"), "clock");

        // A later tutorial brings back nothing that was chosen before.
        tutorial.onStart();
        tutorial.onCleanup();
        EXPECT_EQ(controller.host()->onScreen().ids(), (std::vector<std::string>{"zozed", "clock"}));
    }
}

TEST(AppControllerTutorial, OutsideTheTutorialAChoiceTakesEffectAtOnce) {
    AppRig rig;
    auto& controller = rig.launch();
    controller.settingsModel().onUse("clock");
    EXPECT_EQ(controller.host()->onScreen().ids(), std::vector<std::string>{"clock"});
    // The same call that leaves the saved set alone during the tutorial replaces it here, which
    // shows that the tutorial is what holds the saving back.
    EXPECT_EQ(savedSet(rig.defaults), std::vector<std::string>{"clock"});
}
