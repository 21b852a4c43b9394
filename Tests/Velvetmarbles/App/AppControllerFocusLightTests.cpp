/*
 * Checks the focus light from its timer to its place on the desktop: badge and state texts, sound
 * cues, saving, pausing, dragging, sizing and the settings window. The controller is launched from
 * an AppRig, commands go in through focusLight(), the view's callbacks or the settings model, and
 * time passes only when the rig's scheduler is advanced. What comes out is read from the sprite
 * view, the panel's frame, the preferences and the timer file. Several tests destroy the
 * controller or load the file afresh to show that a value was really stored or that a late
 * callback is harmless.
 */
#include "AppRig.hpp"

#include "TestPacks.hpp"

#include "App/QuickActions.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Audio/InterfaceSoundCue.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Focus/FocusTimerStore.hpp"
#include "Platform/PanelWindow.hpp"
#include "Settings/SettingsModel.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// Puts the application's interface sounds where the rig's audio loads them, so cues can be seen.
void provideSounds(AppRig& rig) {
    // Call this before launch(), so that the files are there when the audio looks for them.
    const auto folder = rig.folder / "no-sounds";
    // copy_file does not create folders, so the target has to exist first.
    std::filesystem::create_directories(folder);
    const std::filesystem::path resources = std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources";
    // Copies every sound the application names. A missing resource throws here and fails the test,
    // instead of showing up later as a silent cue.
    for (const auto name : interfaceSoundResourceNames())
        std::filesystem::copy_file(resources / (std::string(name) + ".wav"), folder / (std::string(name) + ".wav"),
                                   std::filesystem::copy_options::overwrite_existing);
}

/// The focus light and the clock tower on screen, the tower focused.
void withClock(AppRig& rig) {
    // The pack and the preferences are read at launch, so this has to run before it.
    rig.neighbours.packSources["clock"] = TestPack::make(
        rig.folder / "packs", "clock", {CharacterManifest::Behaviour::idle, CharacterManifest::Behaviour::blink});
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock"});
    rig.defaults.setString("collection.activeCharacter", "clock");
}

} // namespace

TEST(AppControllerFocusLight, BadgeTexts) {
    const std::pair<double, const char*> cases[] = {{1499.4, "25:00"}, {59.2, "01:00"}, {7200, "120:00"},
                                                    {0, "00:00"},      {-3, "00:00"},   {0.01, "00:01"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FocusLight::badgeText(seconds), text) << seconds;
}

// Follows badge and state text through a start, a refresh between two ticks and the first tick.
TEST(AppControllerFocusLight, DisplayShowsTimeAndStateOnTheLight) {
    AppRig rig;
    auto& controller = rig.launch();
    auto& view = controller.spriteView();
    EXPECT_EQ(view.badge(), "25:00");
    EXPECT_EQ(view.stateDescription(), "Ready for focus, 25:00 remaining");

    controller.focusLight().primaryAction();
    rig.scheduler.advance(0.6); // 1499.4 s left, before the first tick
    // Applying the settings unchanged makes the light show its time again without waiting for the
    // tick. 1499.4 s round up to 1500, so the badge must not jump ahead to 24:59.
    controller.focusLight().applySettings(controller.focusLight().timerSession().timer.settings(), true, false);
    EXPECT_EQ(view.badge(), "25:00");
    EXPECT_EQ(view.stateDescription(), "Focus, 25:00 remaining");
    EXPECT_EQ(view.timerStatus(), TimerStatus::running);
    // 1.6 s after the start 1498.4 s are left, which rounds up to 1499 and reads 24:59.
    rig.scheduler.advance(1.0); // the tick
    EXPECT_EQ(view.badge(), "24:59");
}

// Two minutes less the 30 seconds already run leave 90, shown as 01:30. The state text has to give
// sleep as the reason, and the one-second tick must stop with the session.
TEST(AppControllerFocusLight, SleepPausesTheLightWithItsReason) {
    AppRig rig;
    auto& controller = rig.launch();
    controller.focusLight().applySettings(TimerSettings{2, 5, 15, 4, true}, true, false);
    controller.focusLight().primaryAction();
    rig.scheduler.advance(30);
    rig.systemEvents.send(SystemEvent::willSleep);
    EXPECT_EQ(controller.spriteView().stateDescription(), "Paused while asleep, 01:30 remaining");
    EXPECT_FALSE(controller.focusLight().sessionTimerActive());
}

// primaryAction is one command with three meanings, chosen by the timer's state: it starts an idle
// session, pauses a running one and resumes a paused one. The tick may exist only while the
// session runs.
TEST(AppControllerFocusLight, OneSecondTickOnlyWhileRunning) {
    AppRig rig;
    auto& controller = rig.launch();
    EXPECT_FALSE(controller.focusLight().sessionTimerActive());
    controller.focusLight().primaryAction(); // start
    EXPECT_TRUE(controller.focusLight().sessionTimerActive());
    controller.focusLight().primaryAction(); // pause
    EXPECT_FALSE(controller.focusLight().sessionTimerActive());
    controller.focusLight().primaryAction(); // resume
    EXPECT_TRUE(controller.focusLight().sessionTimerActive());
    // Taken straight after the resume, so the badge can be checked against exactly three seconds
    // of running time.
    const double left = controller.focusLight().timerSession().timer.remainingSeconds();
    rig.scheduler.advance(3);
    EXPECT_EQ(controller.spriteView().badge(), FocusLight::badgeText(left - 3));
    // Reset from a running session has to stop the tick as well as return the timer to idle.
    controller.focusLight().resetSession();
    EXPECT_FALSE(controller.focusLight().sessionTimerActive());
    EXPECT_EQ(controller.focusLight().timerSession().timer.status(), TimerStatus::idle);
}

// Goes through start, pause, resume and reset and reads the cue after each. Resuming has the same
// cue as starting, and a reset is heard only if there was a session to end.
TEST(AppControllerFocusLight, CuesOfTheCommands) {
    AppRig rig;
    provideSounds(rig);
    auto& controller = rig.launch();
    const auto cue = [&] { return rig.neighbours.audio->currentCue(); };
    const auto step = [&] { rig.scheduler.advance(2); }; // past the sound gate

    // Clears any cue left from the launch, so the empty result below belongs to the reset alone.
    rig.neighbours.audio->stop();
    controller.focusLight().resetSession(); // idle: silent
    EXPECT_FALSE(cue());
    controller.focusLight().primaryAction();
    EXPECT_EQ(cue(), InterfaceSoundCue::start);
    // The wait between commands matters: a cue that follows too soon is held back by the gate, and
    // the check would see the previous one.
    step();
    controller.focusLight().primaryAction();
    EXPECT_EQ(cue(), InterfaceSoundCue::pause);
    step();
    controller.focusLight().primaryAction();
    EXPECT_EQ(cue(), InterfaceSoundCue::start);
    step();
    controller.focusLight().resetSession();
    EXPECT_EQ(cue(), InterfaceSoundCue::end);
}

// Runs one-minute sessions to their end, first with sounds and then without, and checks that the
// completed count is both raised and saved.
TEST(AppControllerFocusLight, CompletionPlaysFlashesAndStartsTheRest) {
    AppRig rig;
    provideSounds(rig);
    auto& controller = rig.launch();
    // The completion flash is part of the view's motion, so motion is switched on before it is
    // looked for.
    controller.spriteView().setMotionEnabled(true);
    controller.focusLight().applySettings(TimerSettings{1, 5, 15, 4, true}, true, false);
    controller.focusLight().primaryAction();
    rig.scheduler.advance(60);
    EXPECT_EQ(rig.neighbours.audio->currentCue(), InterfaceSoundCue::complete);
    // The break begins by itself: the phase moves on while the timer stays running and the tick
    // goes on.
    EXPECT_EQ(controller.focusLight().timerSession().timer.phase(), TimerPhase::shortBreak);
    EXPECT_EQ(controller.focusLight().timerSession().timer.status(), TimerStatus::running);
    EXPECT_EQ(controller.focusLight().timerSession().timer.completedFocusSessions(), 1);
    EXPECT_TRUE(controller.focusLight().sessionTimerActive());
    EXPECT_TRUE(controller.spriteView().completionStarted());
    // A separate store reads the file, which shows that the new count reached the disk and not
    // only the running timer.
    EXPECT_EQ(FocusTimerStore(rig.timerFile()).load(rig.scheduler.now()).completedFocusSessions(), 1);

    // Without sounds the completion is silent; reset keeps the count.
    rig.scheduler.advance(2);
    // The reset ends the break that is under way, so that the next primaryAction starts a focus
    // session.
    controller.focusLight().resetSession();
    controller.focusLight().applySettings(TimerSettings{1, 5, 15, 4, true}, false, false);
    rig.scheduler.advance(2);
    controller.focusLight().primaryAction();
    rig.scheduler.advance(2);
    // Two seconds into the session the current cue is cleared, and the remaining 58 complete the
    // minute. Any cue found after that would have been played by the completion.
    rig.neighbours.audio->stop();
    rig.scheduler.advance(58);
    EXPECT_FALSE(rig.neighbours.audio->currentCue());
    // The count is 2 and not 1, so the reset in between did not clear it.
    EXPECT_EQ(controller.focusLight().timerSession().timer.completedFocusSessions(), 2);
}

// A timer that cannot be saved must not stop the session: the failure goes to the log and the
// light counts on.
TEST(AppControllerFocusLight, FailedSaveIsLoggedAndTheLightKeepsRunning) {
    AppRig rig;
    auto& controller = rig.launch();
    // A folder where the file should be: no write can replace it, not even as root.
    std::filesystem::remove(rig.timerFile());
    std::filesystem::create_directories(rig.timerFile());
    LogCapture log;
    controller.focusLight().primaryAction();
    EXPECT_TRUE(log.contains("Zozed could not save its timer: ")) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(controller.focusLight().timerSession().timer.status(), TimerStatus::running);
    EXPECT_TRUE(controller.focusLight().sessionTimerActive());
    // The tick after the failed save still updates the badge, from 25:00 to 24:59.
    rig.scheduler.advance(1);
    EXPECT_EQ(controller.spriteView().badge(), "24:59");
}

// The first command after the sleep resumes and the second pauses. That second pause is the user's
// own, so its text must no longer name the sleep.
TEST(AppControllerFocusLight, UserCommandClearsTheSystemsPauseReason) {
    AppRig rig;
    auto& controller = rig.launch();
    controller.focusLight().primaryAction();
    rig.systemEvents.send(SystemEvent::willSleep);
    // rfind with position 0 can match only at the start of the text, so this checks the beginning
    // and leaves the remaining time open.
    EXPECT_EQ(controller.spriteView().stateDescription().rfind("Paused while asleep", 0), 0u);
    controller.focusLight().primaryAction();
    controller.focusLight().primaryAction();
    EXPECT_EQ(controller.spriteView().stateDescription().rfind("Focus paused", 0), 0u)
        << controller.spriteView().stateDescription();
}

// The sound and motion switches go to the preferences while the timer's numbers go to its own
// file, so both places are read back.
TEST(AppControllerFocusLight, SettingsReachTheUsersTimerAndPreferences) {
    AppRig rig;
    auto& controller = rig.launch();
    controller.focusLight().applySettings(TimerSettings{50, 10, 20, 3, false}, false, true);
    EXPECT_EQ(rig.defaults.boolean("dedazud.zozed.sounds"), false);
    EXPECT_EQ(rig.defaults.boolean("dedazud.zozed.reducedMotion"), true);
    EXPECT_TRUE(controller.spriteView().reducedMotion());
    EXPECT_EQ(FocusTimerStore(rig.timerFile()).load(rig.scheduler.now()).settings().focusMinutes, 50);
    // The light is idle, so a new focus length shows on the badge straight away.
    EXPECT_EQ(controller.spriteView().badge(), "50:00");

    // Mirroring has a command of its own, and it too has to reach both the preference and the
    // view.
    controller.focusLight().setMirror(true);
    EXPECT_EQ(rig.defaults.boolean("dedazud.zozed.mirrored"), true);
    EXPECT_TRUE(controller.spriteView().mirrored());
}

TEST(AppControllerFocusLight, DefaultPlaceAndTheStoredFrame) {
    {
        // The braces end the first rig before the second is made, so the default place and the
        // stored one are tested apart.
        AppRig rig;
        auto& controller = rig.launch();
        const Rect frame = controller.spritePanel().frame();
        // Right edge 45 points inside the visible frame's, bottom 32 points above its bottom.
        EXPECT_DOUBLE_EQ(frame.maxX(), 1440 - 45);
        EXPECT_DOUBLE_EQ(frame.minY(), 32);
    }
    AppRig rig;
    // The stored size of 5 by 5 is deliberately useless: a light that took it over would be far
    // too small.
    rig.defaults.setString("dedazud.zozed.frame", "{{300, 200}, {5, 5}}");
    auto& controller = rig.launch();
    const Rect frame = controller.spritePanel().frame();
    // The origin is restored; the size comes from the light's height.
    EXPECT_EQ(frame.origin, (Point{300, 200}));
    // The panel is 32 points taller than the light it holds.
    EXPECT_DOUBLE_EQ(frame.height(), controller.focusLight().spriteHeight() + 32);
}

// Calls the view's callbacks directly, as a drag or a wheel would, and checks what each writes.
TEST(AppControllerFocusLight, DragAndScrollOnTheView) {
    AppRig rig;
    auto& controller = rig.launch();
    auto& view = controller.spriteView();
    // With the stored frame removed, the value found below can only have been written by onMoved.
    rig.defaults.remove("dedazud.zozed.frame");
    controller.spritePanel().setFrame(
        Rect(400, 300, controller.spritePanel().frame().size.width, controller.spritePanel().frame().size.height));
    view.onMoved();
    EXPECT_EQ(rig.defaults.string("dedazud.zozed.frame"), toString(controller.spritePanel().frame()));

    // A wheel notch adds 8 points to the stored height; the drawn size follows at the next crisp height.
    const double before = controller.spritePanel().frame().height();
    // Two heights are kept: desktopHeight holds the height asked for, to the point, while height
    // holds what is drawn.
    const auto stored = rig.defaults.number("dedazud.zozed.desktopHeight");
    ASSERT_TRUE(stored);
    view.onResize(8);
    EXPECT_EQ(rig.defaults.number("dedazud.zozed.desktopHeight"), *stored + 8);
    // One notch may be too little to reach another crisp height, so a large step makes sure that
    // the panel really grows.
    view.onResize(200);
    EXPECT_GT(controller.spritePanel().frame().height(), before);
    EXPECT_EQ(rig.defaults.number("dedazud.zozed.height"), controller.focusLight().spriteHeight());
}

// A window may still deliver a click, move, wheel or menu event after the controller is destroyed,
// and the callbacks have to notice that it is gone.
TEST(AppControllerFocusLight, ViewCallbacksDoNothingOnceTheControllerIsGone) {
    AppRig rig;
    rig.launch();
    auto& live = rig.controller->spriteView();
    // The callbacks are copied first, because the view must not be reached through the controller
    // once that is reset.
    const auto click = live.onClick();
    const auto moved = live.onMoved;
    const auto resize = live.onResize;
    const auto menu = live.onMenu;
    rig.controller.reset();
    // Taking the controller down may write to the log itself, so the log is cleared before the
    // late calls.
    rig.log.clear();
    const auto height = rig.defaults.number("dedazud.zozed.desktopHeight");
    click();
    moved();
    resize(8);
    menu(Point{100, 100});
    EXPECT_TRUE(rig.log.entries().empty()) << rig.log.text();
    EXPECT_EQ(rig.defaults.number("dedazud.zozed.desktopHeight"), height);
}

// Counts the scheduler's timers in each state, since a timer left behind would keep waking the
// application for nothing.
TEST(AppControllerFocusLight, AnIdleLightRunsNoTimer) {
    AppRig rig;
    auto& controller = rig.launch();
    auto& view = controller.spriteView();
    ASSERT_TRUE(view.motionEnabled()) << "the light is not on the desktop";
    rig.scheduler.advance(1);
    // The other parts of the application may have timers too, so the light's own are counted as
    // the difference from this number.
    const int idle = rig.scheduler.activeCount();
    EXPECT_FALSE(controller.focusLight().sessionTimerActive());
    EXPECT_FALSE(view.lightTimerRunning());
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 0);

    // Running: the one-second tick, and the 30-a-second blink while the lamp changes.
    controller.focusLight().primaryAction();
    EXPECT_EQ(rig.scheduler.activeCount(), idle + 2);
    // Within a second the lamp's change is over and its blink stops, which leaves the tick alone.
    rig.scheduler.advance(1);
    EXPECT_EQ(rig.scheduler.activeCount(), idle + 1);
    // Paused: the pulse only.
    controller.focusLight().primaryAction();
    // The total is the same as while running, but the tick has gone and the pulse has come, so the
    // next check asks for the light's timer by name.
    EXPECT_EQ(rig.scheduler.activeCount(), idle + 1);
    EXPECT_TRUE(view.lightTimerRunning());

    // Back to idle: nothing of the light runs any more.
    controller.focusLight().resetSession();
    // Gives the lamp time to finish its change to idle before the timers are counted.
    rig.scheduler.advance(1);
    EXPECT_EQ(rig.scheduler.activeCount(), idle);
    EXPECT_FALSE(controller.focusLight().sessionTimerActive());
    EXPECT_FALSE(view.lightTimerRunning());
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 0);
}

// The clock holds the focus here, so the light has to record its place although it is not the
// active character.
TEST(AppControllerFocusLight, AMovedLightRecordsItsAnchorAndComesBackWhereItWasDropped) {
    AppRig rig;
    withClock(rig);
    auto& controller = rig.launch();
    auto& light = controller.focusLight();
    auto& panel = controller.spritePanel();
    // The drop: the panel stands elsewhere and the view says it moved.
    const Rect start = panel.frame();
    // Moves the panel 120 points left and 60 up without changing its size.
    panel.setFrame(Rect(start.minX() - 120, start.minY() + 60, start.width(), start.height()));
    controller.spriteView().onMoved();
    const Rect dropped = panel.frame();
    // The anchor comes from the art inside the panel and not from the panel's corner, so it is
    // worked out with the same function the layout uses.
    const std::string anchor = toString(DesktopLayout::anchor(dropped, light.artwork()));
    EXPECT_EQ(rig.defaults.string("dedazud.zozed.desktopAnchor"), anchor);

    // The preferences belong to the rig and outlive the controller, so the second launch has only
    // the stored values to go by.
    rig.controller.reset();
    auto& again = rig.launch();
    EXPECT_EQ(again.spritePanel().frame(), dropped);
}

// The geometry is what others use to place things beside a character, so it has to describe the
// art itself and not the larger panel.
TEST(AppControllerFocusLight, ItsGeometryIsItsOpaqueArtAndItsFaceLine) {
    AppRig rig;
    auto& controller = rig.launch();
    const auto place = controller.geometry("zozed");
    const Rect art = controller.focusLight().artwork();
    const Rect grid = controller.focusLight().gridRect();
    EXPECT_EQ(place.frame, controller.spritePanel().frame());
    EXPECT_EQ(place.artwork, art);
    // The face lies 61 % of the way up the grid. With a grid 200 points high that is 122 points
    // above its lower edge.
    EXPECT_DOUBLE_EQ(place.faceY, grid.minY() + 0.61 * grid.height());
    // Anything without a geometry of its own stands as the light does.
    EXPECT_EQ(controller.geometry("no-such-character").artwork, art);
}

// The model has to change in step with each command and each phase, without the settings window
// being opened again.
TEST(AppControllerFocusLight, TheSettingsWindowFollowsTheTimerAsItChanges) {
    AppRig rig;
    auto& controller = rig.launch();
    auto& model = rig.neighbours.library->model();
    auto& light = controller.focusLight();
    ASSERT_EQ(model.timerStatus, TimerStatus::idle);

    light.primaryAction();
    EXPECT_EQ(model.timerStatus, TimerStatus::running);
    // A change while the session runs waits for the next one, and the window says so.
    model.zozedNumber(0).set(30);
    EXPECT_TRUE(model.pendingCycle.get());
    light.primaryAction();
    EXPECT_EQ(model.timerStatus, TimerStatus::paused);
    EXPECT_TRUE(model.pendingCycle.get());
    light.resetSession();
    EXPECT_EQ(model.timerStatus, TimerStatus::idle);
    EXPECT_FALSE(model.pendingCycle.get()) << "\"Changes apply next session\" stays after Reset";

    // The tick reaches it too: a completed focus phase moves on to the break.
    light.applySettings(TimerSettings{1, 5, 15, 4, true}, false, false);
    light.primaryAction();
    rig.scheduler.advance(60);
    EXPECT_EQ(model.timerPhase, TimerPhase::shortBreak);
}

// Drives the size through the settings model, as the slider does, and compares the saved height
// before, during and after the drag.
TEST(AppControllerFocusLight, TheSliderSizesItContinuouslyAndOnlyASettledHeightIsSaved) {
    AppRig rig;
    auto& controller = rig.launch();
    auto& model = rig.neighbours.library->model();
    const auto saved = rig.defaults.number("dedazud.zozed.height");
    ASSERT_TRUE(saved);

    model.onSizeEditing(true);
    model.onSize(233.7);
    // A second is ample for the preview to reach its target, and still nothing may be saved while
    // the slider is held.
    rig.scheduler.advance(1);
    // Between crisp heights while the slider moves, and nothing of it saved.
    EXPECT_TRUE(controller.spriteView().continuousSize());
    EXPECT_EQ(rig.defaults.number("dedazud.zozed.height"), saved);
    model.onSizeEditing(false);
    // Leaves time for the settle, after which the view is back on a crisp height and that height
    // is saved.
    rig.scheduler.advance(1);
    EXPECT_FALSE(controller.spriteView().continuousSize());
    EXPECT_EQ(rig.defaults.number("dedazud.zozed.height"), controller.focusLight().spriteHeight());
    // Shows that the drag made a difference; with an unchanged height the checks above would pass
    // without any save.
    EXPECT_NE(rig.defaults.number("dedazud.zozed.height"), saved);
}

// Both events have to read the panel's present frame, because nothing reported the move
// beforehand.
TEST(AppControllerFocusLight, QuittingAndAScreenChangeRecordTheActingCharactersAnchor) {
    for (const bool quitting : {false, true}) {
        AppRig rig;
        auto& controller = rig.launch();
        auto& panel = controller.spritePanel();
        // Moved without a word to the controller, as a screen change or the window manager may do.
        const Rect frame = panel.frame();
        panel.setFrame(Rect(frame.minX() - 300, frame.minY() + 200, frame.width(), frame.height()));
        const std::string anchor = toString(DesktopLayout::anchor(panel.frame(), controller.focusLight().artwork()));
        // If the new anchor were stored already, the event sent below would have nothing to prove.
        ASSERT_NE(rig.defaults.string("dedazud.zozed.desktopAnchor"), anchor);
        if (quitting)
            controller.applicationWillTerminate();
        else
            rig.systemEvents.send(SystemEvent::screenParametersChanged);
        EXPECT_EQ(rig.defaults.string("dedazud.zozed.desktopAnchor"), anchor) << quitting;
        // The acting character's anchor is kept twice, under its own key and under the
        // collection's, and the two have to agree.
        EXPECT_EQ(rig.defaults.string("collection.desktopAnchor"), anchor) << quitting;
    }
}
