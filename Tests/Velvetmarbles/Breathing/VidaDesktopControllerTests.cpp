/*
 * Runs the desktop controller through launches, sessions, endings and restarts on a clock moved by
 * hand, so minutes pass at once. Rig owns the fake platform, the settings and a temporary home,
 * builds the controller on them and records the sounds and changes it reports. A test sets
 * preferences or screens first, launches, acts through primary, pause or end, and advances the
 * scheduler; it then reads the session, the sprite's text, the cue and the sounds. Settings and
 * home outlive the controller, so dropping it and launching again acts as a restart.
 */
#include "Breathing/BreathingSessionStore.hpp"
#include "Breathing/VidaAudio.hpp"
#include "Breathing/VidaBreathCuePanel.hpp"
#include "Breathing/VidaDesktopController.hpp"
#include "Breathing/VidaPreferencesStore.hpp"
#include "Breathing/VidaSettingsModel.hpp"
#include "Breathing/VidaSpriteView.hpp"
#include "Foundation/SettingsStore.hpp"

#include "BufferAudioOutput.hpp"
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "FakeReduceMotion.hpp"
#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

std::filesystem::path resourcesFolder() {
    const char* folder = std::getenv("QUILLABODE_RESOURCES");
    return folder != nullptr ? std::filesystem::path(folder)
                             : std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources";
}

/// Vida with a manual clock, fake screens and a buffer for her sounds, in a temporary home.
struct Rig {
    TemporaryHome home;
    ManualScheduler scheduler;
    MemorySettingsStore defaults;
    FakeScreens screens;
    FakePointer pointer;
    FakeReduceMotion motion;
    BufferAudioOutput audio;
    std::vector<std::string> arguments;
    // Stands after the scheduler, settings and audio it works with: members are destroyed in
    // reverse order, so these are still there while the controller is torn down.
    std::unique_ptr<VidaDesktopController> vida;
    std::vector<InterfaceSoundCue> sounds;
    int changes = 0;

    std::filesystem::path support() const { return home.path() / "support"; }

    void make() {
        vida = std::make_unique<VidaDesktopController>(VidaDesktopController::Environment{
            scheduler, scheduler, defaults, screens, pointer, motion, audio, resourcesFolder(), support(), arguments});
        vida->onSoundAction = [this](InterfaceSoundCue cue) { sounds.push_back(cue); };
        vida->onChange = [this] { ++changes; };
    }
    // A restart has to reset vida first. The assignment in make builds the new controller before
    // it lets the old one go, and both would share the same settings and session file for a
    // moment.
    void launch(bool shown = true) {
        make();
        vida->start();
        vida->setShown(shown);
    }
    // Writes to the store only, so call it before launch. It starts from fresh preferences, so a
    // second call drops the edits of the first.
    void setPreferences(const std::function<void(VidaPreferences&)>& edit) {
        VidaPreferences preferences;
        edit(preferences);
        preferences.normalize();
        VidaPreferencesStore(defaults).save(preferences);
    }
    std::string text() const { return vida->sprite().stateDescription(); }
    bool cueShown() const { return vida->breathCue().isVisible(); }
};

} // namespace

TEST(VidaDesktopController, FirstLaunchPlacesHerNearTheBottomRightAndSavesTheFrame) {
    Rig rig;
    rig.launch();
    const Rect frame = rig.vida->panel().frame();
    const Rect visible = rig.screens.list.front().visibleFrame;
    EXPECT_DOUBLE_EQ(frame.maxX(), visible.maxX() - 325);
    EXPECT_DOUBLE_EQ(frame.minY(), visible.minY() + 35);
    EXPECT_EQ(rig.defaults.string("dedazud.vida.frame"), toString(frame));
    EXPECT_EQ(rig.text(), "At your pace");
    EXPECT_FALSE(rig.cueShown());

    // The next launch takes the saved origin, the size from the preferences.
    Rig again;
    again.defaults.setString("dedazud.vida.frame", "{{100, 200}, {5000, 5000}}");
    again.launch();
    EXPECT_EQ(again.vida->panel().frame().origin, (Point{100, 200}));
    EXPECT_EQ(again.vida->panel().frame().size, frame.size);
    // Text that is no frame gives the zero origin, then clamped.
    Rig garbage;
    garbage.defaults.setString("dedazud.vida.frame", "elsewhere");
    // The visible area starts at y = 25, so a zero origin has to move up to {0, 25}; with a
    // visible area from 0 the clamp would not show.
    garbage.screens.list = {{Rect(0, 0, 1440, 900), Rect(0, 25, 1440, 875), 1}};
    garbage.launch();
    EXPECT_EQ(garbage.vida->panel().frame().origin, (Point{0, 25}));
}

TEST(VidaDesktopController, ThePrimaryActionDoesNothingWhileSheIsOffTheDesktop) {
    Rig rig;
    rig.launch(false);
    rig.vida->primary();
    EXPECT_EQ(rig.vida->session().status(), BreathingStatus::idle);
    EXPECT_TRUE(rig.sounds.empty());
    EXPECT_FALSE(rig.vida->ticking());
}

TEST(VidaDesktopController, ASessionShowsItsCueAndOpensTheMouthAtTheInhalesPeak) {
    Rig rig;
    rig.launch();
    rig.vida->primary();
    EXPECT_EQ(rig.sounds, std::vector<InterfaceSoundCue>{InterfaceSoundCue::start});
    EXPECT_TRUE(rig.vida->ticking());
    EXPECT_EQ(rig.text(), "Get comfortable");
    EXPECT_TRUE(rig.cueShown());
    // The calm rhythm: a 3 s settle, then the inhale; one second before its end the cue counts 1.
    const double inhale = rig.vida->session().settings().inhale;
    // Leaves 2.5 s of the inhale, which rounds up to a count of 3. The 2.45 s after that stop 0.05
    // s before its end, where the mouth is almost fully open.
    rig.scheduler.advance(3 + inhale - 2.5);
    EXPECT_EQ(rig.text(), "Breathe in");
    EXPECT_EQ(rig.vida->breathCue().cue().phrase(), "Breathe in");
    EXPECT_EQ(rig.vida->breathCue().cue().digit(), std::optional<int>(3));
    rig.scheduler.advance(2.45);
    EXPECT_GT(rig.vida->sprite().expansion(), 0.95);
    EXPECT_FALSE(rig.vida->sprite().resting());
}

TEST(VidaDesktopController, AStallOrTheClockGoingBackPausesAtTheLastTick) {
    struct Case {
        double jump;
        bool pauses;
    };
    // A gap of exactly 2 s still counts as running on, while 2.5 s is a stall. A clock set back
    // pauses however small the step looks beside that limit, here 1 s.
    for (const Case c : {Case{2.5, true}, Case{2.0, false}, Case{-1.0, true}}) {
        Rig rig;
        rig.launch();
        rig.vida->primary();
        rig.scheduler.advance(1);
        // Ticking by hand puts the last tick at this very moment, so the jump below is the whole
        // gap the controller sees.
        rig.vida->tick(); // the last tick is now
        const double before = rig.vida->session().elapsed(rig.scheduler.now());
        rig.scheduler.setWallClock(rig.scheduler.now() + c.jump);
        rig.vida->tick();
        EXPECT_EQ(rig.vida->session().status() == BreathingStatus::paused, c.pauses) << c.jump;
        EXPECT_EQ(rig.vida->ticking(), !c.pauses) << c.jump;
        if (c.pauses) {
            // The time since the last tick is not counted: the session keeps what it had at that
            // tick, not that plus the jump.
            EXPECT_NEAR(rig.vida->session().accumulatedSeconds(), before, 1e-9) << c.jump;
            EXPECT_EQ(rig.text(), "Paused");
            // Saved paused with its time.
            const auto stored = BreathingSessionStore(BreathingSessionStore::defaultURL(rig.support())).load();
            EXPECT_EQ(stored.status(), BreathingStatus::paused);
            EXPECT_NEAR(stored.accumulatedSeconds(), before, 1e-6);
        }
    }
}

TEST(VidaDesktopController, CompletionShowsTheEndingPhrasesThenTheChime) {
    Rig rig;
    // Fresh preferences are muted, and a muted ending has neither a spoken line nor a chime to
    // time.
    rig.setPreferences([](VidaPreferences& p) {
        p.muted = false;
        p.voice = true;
    });
    rig.launch();
    rig.vida->primary();
    // The extra 0.02 s lets a tick fall after the end, since completion is noticed by a tick and
    // not at the exact second.
    rig.scheduler.advance(rig.vida->session().totalDuration() + 0.02);
    ASSERT_EQ(rig.vida->session().status(), BreathingStatus::completed);
    ASSERT_TRUE(rig.vida->completionBeganAt());
    const Date t0 = *rig.vida->completionBeganAt();
    // Measures from the moment completion was noticed, not from the planned end, so the checks
    // around each step can be 10 ms tight. Its targets have to grow, as the clock only moves
    // forward here.
    const auto advanceTo = [&](double sinceCompletion) {
        rig.scheduler.advance(t0 + sinceCompletion - rig.scheduler.now());
    };
    EXPECT_FALSE(rig.vida->ticking());
    EXPECT_EQ(rig.text(), "Rest here");
    EXPECT_TRUE(rig.cueShown());
    const double clip = rig.vida->audio().duration("voice-rest");
    ASSERT_GT(clip, 0);
    // The steps below assume this order: line spoken, chime, then the change of phrase by 2.41 s.
    // A clip of 2.4 s or more would mix them up, so the test stops here instead.
    ASSERT_LT(clip, 2.3);
    EXPECT_TRUE(rig.vida->audio().isPlaying("voice-rest"));
    rig.sounds.clear();
    advanceTo(clip - 0.01);
    EXPECT_TRUE(rig.sounds.empty());
    // The chime waits for the spoken line to end: silent 10 ms before the clip's length, sounded
    // 10 ms after it.
    advanceTo(clip + 0.01);
    EXPECT_EQ(rig.sounds, std::vector<InterfaceSoundCue>{InterfaceSoundCue::vidaComplete});
    advanceTo(2.41);
    EXPECT_EQ(rig.text(), "Back to it");
    EXPECT_EQ(rig.vida->breathCue().cue().phrase(), "Back to it");
    EXPECT_TRUE(rig.cueShown());
    // By now the cue has gone and the completion time is cleared, but the sprite keeps its last
    // phrase.
    advanceTo(4.01);
    EXPECT_FALSE(rig.cueShown());
    EXPECT_EQ(rig.text(), "Back to it");
    EXPECT_FALSE(rig.vida->completionBeganAt());
    EXPECT_TRUE(rig.vida->sprite().resting());
}

TEST(VidaDesktopController, NoChimeWhenMutedOrOffTheDesktopAndPausingCancelsTheEnding) {
    enum class Way { muted, hidden, paused };
    for (const Way way : {Way::muted, Way::hidden, Way::paused}) {
        Rig rig;
        rig.setPreferences([&](VidaPreferences& p) {
            p.muted = way == Way::muted;
            p.voice = true;
        });
        rig.launch();
        rig.vida->primary();
        rig.scheduler.advance(rig.vida->session().totalDuration() + 0.02);
        ASSERT_EQ(rig.vida->session().status(), BreathingStatus::completed);
        rig.sounds.clear();
        // The closing line is still being spoken.
        if (way == Way::hidden) rig.vida->setShown(false);
        // Pausing an already completed session still has work to do: it must drop both the waiting
        // change of phrase and the waiting chime. Hiding her is checked only by the silence that
        // follows.
        if (way == Way::paused) {
            rig.vida->pause();
            EXPECT_FALSE(rig.vida->endingPending());
            EXPECT_FALSE(rig.vida->chimePending());
        }
        if (way == Way::muted) {
            EXPECT_FALSE(rig.vida->chimePending());
        }
        // Five seconds outlast the whole ending, which is over by about 4 s, so a chime that came
        // late would be recorded too.
        rig.scheduler.advance(5);
        EXPECT_TRUE(rig.sounds.empty()) << static_cast<int>(way);
    }
}

TEST(VidaDesktopController, EndingIsSilentOnlyWhenIdle) {
    Rig rig;
    rig.launch();
    rig.vida->end();
    EXPECT_TRUE(rig.sounds.empty());
    rig.vida->primary();
    // The first primary begins, the second pauses. Ending from a pause still sounds, unlike the
    // call on an idle session above.
    rig.vida->primary();
    EXPECT_EQ(rig.vida->session().status(), BreathingStatus::paused);
    rig.sounds.clear();
    rig.vida->end();
    EXPECT_EQ(rig.sounds, std::vector<InterfaceSoundCue>{InterfaceSoundCue::end});
    EXPECT_EQ(rig.vida->session().status(), BreathingStatus::idle);
}

TEST(VidaDesktopController, ResumingKeepsTheElapsedTimeAndNewPreferencesWaitForTheNextSession) {
    Rig rig;
    rig.launch();
    rig.vida->primary();
    rig.scheduler.advance(4);
    rig.vida->primary();
    const double elapsed = rig.vida->session().accumulatedSeconds();
    const BreathingSettings before = rig.vida->session().settings();
    VidaPreferences box = rig.vida->preferences();
    box.mode = BreathingMode::box;
    // Applied while the session is paused: its settings stay as they were at the start, so the
    // saved elapsed time still falls in the same phase. end then makes an idle session with the
    // new rhythm.
    rig.vida->apply(box);
    EXPECT_EQ(rig.vida->session().settings(), before);
    // These 30 s pass while paused and must not show up in the elapsed time after resuming.
    rig.scheduler.advance(30);
    rig.vida->primary();
    EXPECT_TRUE(rig.vida->session().isRunning());
    EXPECT_NEAR(rig.vida->session().elapsed(rig.scheduler.now()), elapsed, 1e-9);
    rig.vida->end();
    EXPECT_EQ(rig.vida->session().settings(), rig.vida->preferences().rhythm);
    // Guards the test itself: were the box rhythm equal to the old one, the checks before it would
    // prove nothing.
    EXPECT_NE(rig.vida->session().settings(), before);
}

TEST(VidaDesktopController, ReducedMotionHoldsTheMouthStill) {
    Rig rig;
    rig.setPreferences([](VidaPreferences& p) { p.reduceMotion = true; });
    rig.launch();
    rig.vida->primary();
    const BreathingSettings s = rig.vida->session().settings();
    // Stops in the middle of the inhale, where a moving mouth would be on its way. Reduced motion
    // gives a fixed opening for the phase instead: 0.55 if the rhythm has a sip after the inhale,
    // otherwise 0.8, and 0.15 for the exhale.
    rig.scheduler.advance(3 + s.inhale / 2);
    EXPECT_DOUBLE_EQ(rig.vida->sprite().expansion(), s.sip > 0 ? 0.55 : 0.8);
    rig.scheduler.advance(s.inhale / 2 + s.sip + s.hold + s.exhale / 2);
    EXPECT_EQ(rig.text(), "Breathe out");
    EXPECT_DOUBLE_EQ(rig.vida->sprite().expansion(), 0.15);
}

TEST(VidaDesktopController, QuickActionsHideTheCueAndBringItBackAtOnce) {
    Rig rig;
    rig.launch();
    rig.vida->primary();
    ASSERT_TRUE(rig.cueShown());
    rig.vida->guidanceSuppressed = true;
    // Setting the flag does not touch the cue; the next display update does. The session runs on
    // meanwhile, so lifting the flag brings the cue back without a new start.
    rig.vida->updateDisplay(rig.scheduler.now());
    EXPECT_FALSE(rig.cueShown());
    rig.vida->guidanceSuppressed = false;
    rig.vida->updateDisplay(rig.scheduler.now());
    EXPECT_TRUE(rig.cueShown());
}

TEST(VidaDesktopController, TheMutedHintShowsOnceEver) {
    Rig rig;
    rig.launch(); // fresh preferences are muted
    rig.vida->primary();
    EXPECT_TRUE(rig.vida->breathCue().cue().showsMutedHint());
    rig.scheduler.advance(6.1);
    EXPECT_FALSE(rig.vida->breathCue().cue().showsMutedHint());
    rig.vida->end();
    rig.vida->primary();
    // A second session starts without the hint although she is still muted, because having seen it
    // is kept in the preferences and not in the session.
    EXPECT_FALSE(rig.vida->breathCue().cue().showsMutedHint());
    EXPECT_TRUE(rig.vida->preferences().hasSeenMutedBeginHint);
}

TEST(VidaDesktopController, ARestartShowsTheSessionAsItWasSaved) {
    Rig rig;
    rig.launch();
    rig.vida->primary();
    rig.scheduler.advance(5);
    rig.vida->pause();
    // The rig keeps the home and the settings, so the next launch finds what this controller
    // saved.
    rig.vida.reset();
    rig.launch();
    EXPECT_EQ(rig.vida->session().status(), BreathingStatus::paused);
    EXPECT_EQ(rig.text(), "Paused");
    EXPECT_FALSE(rig.cueShown());
    // Completed: resting, "Back to it".
    rig.vida->primary();
    // Five seconds are already done, so a full duration more is certain to pass the end.
    rig.scheduler.advance(rig.vida->session().totalDuration());
    rig.vida.reset();
    rig.launch();
    EXPECT_EQ(rig.vida->session().status(), BreathingStatus::completed);
    // After a restart the ending is not played again: the text goes straight to its last phrase,
    // skipping "Rest here".
    EXPECT_EQ(rig.text(), "Back to it");
    EXPECT_TRUE(rig.vida->sprite().resting());
}

TEST(VidaDesktopController, ASessionFileThatCannotBeReadIsHeldAndSaidUntilItReads) {
    Rig rig;
    // A paused session of the user's, with a folder in its file's place for now.
    rig.launch();
    rig.vida->primary();
    rig.scheduler.advance(5);
    rig.vida->pause();
    rig.vida.reset();
    const auto file = BreathingSessionStore::defaultURL(rig.support());
    const auto parked = rig.home.path() / "parked.json";
    std::filesystem::rename(file, parked);
    // A folder under the file's name makes reading fail although something is there, which differs
    // from a first launch with no file. The inner folder shows later that nothing was put in its
    // place.
    std::filesystem::create_directories(file / "inside");
    // Created before the launch, since the message about the failed reading is logged during it.
    LogCapture log;
    rig.sounds.clear();
    rig.launch();
    // The part after the colon is the system's own text for a folder opened as a file.
    const std::string problem = "Can\u2019t read breathing-session.json: Is a directory";
    EXPECT_EQ(rig.vida->sessionProblem(), problem);
    EXPECT_TRUE(log.contains("Vida could not read its session"));
    // Begin and End are refused; nothing is written over the folder.
    rig.vida->primary();
    rig.vida->end();
    rig.vida->pause();
    EXPECT_NE(rig.vida->session().status(), BreathingStatus::running);
    EXPECT_TRUE(rig.sounds.empty());
    EXPECT_TRUE(log.contains("Vida did not begin"));
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));

    // Readable again: the next Begin reads the paused session first and resumes it.
    std::filesystem::remove_all(file);
    std::filesystem::rename(parked, file);
    rig.vida->primary();
    EXPECT_FALSE(rig.vida->sessionProblem());
    EXPECT_EQ(rig.vida->session().status(), BreathingStatus::running);
    // Time above zero right at the start shows that this is the saved session going on and not a
    // new one.
    EXPECT_GT(rig.vida->session().accumulatedSeconds(), 0);
}

TEST(VidaDesktopController, ClampingChoosesTheScreenItOverlapsMost) {
    Rig rig;
    rig.screens.list = {{Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 800), 1},
                        {Rect(1000, 0, 1000, 800), Rect(1000, 0, 1000, 800), 1}};
    rig.launch();
    const Size size = rig.vida->panel().frame().size;
    struct Case {
        Point origin;
        Point expected;
    };
    // In the first case only y changes, down to 800 minus her height, since x = 1500 already fits
    // the second screen. In the second case no screen overlaps, so the first in the list pulls her
    // to its corner.
    const std::vector<Case> cases{
        // Mostly on the second screen, hanging off its top.
        {{1500, 700}, {1500, 800 - size.height}},
        // Off every screen: the first one takes it.
        {{-3000, -3000}, {0, 0}},
    };
    for (const auto& c : cases) {
        rig.vida->panel().setFrame(Rect(c.origin, size));
        rig.vida->clampFrame();
        EXPECT_EQ(rig.vida->panel().frame().origin, c.expected) << toString(c.origin);
    }
}

TEST(VidaDesktopController, UnforcedFrameSavesComeAtMostOnceASecond) {
    Rig rig;
    rig.launch();
    const Size size = rig.vida->panel().frame().size;
    rig.scheduler.advance(1.1); // past the save of the launch
    rig.vida->panel().setFrame(Rect(Point{300, 300}, size));
    // More than a second has passed since the last save, so this one is written at once and starts
    // the next second. The call 0.5 s later is dropped, and the store keeps x = 300 until a forced
    // save, which ignores the limit.
    rig.vida->saveFrame(false);
    EXPECT_EQ(rig.defaults.string("dedazud.vida.frame"), toString(rig.vida->panel().frame()));
    rig.scheduler.advance(0.5);
    rig.vida->panel().setFrame(Rect(Point{310, 300}, size));
    rig.vida->saveFrame(false);
    EXPECT_EQ(rig.defaults.string("dedazud.vida.frame"), toString(Rect(Point{300, 300}, size)));
    rig.vida->saveFrame(true);
    EXPECT_EQ(rig.defaults.string("dedazud.vida.frame"), toString(Rect(Point{310, 300}, size)));
}

TEST(VidaDesktopController, HerSoundsAreDecodedAtTheFirstSessionWithTheVolumeSetBefore) {
    Rig rig;
    rig.launch();
    EXPECT_FALSE(rig.vida->audioLoaded());
    VidaPreferences quieter = rig.vida->settingsModel()->preferences;
    quieter.volume = 0.5;
    // Calls the model's callback directly, as a change in the settings would. No player exists
    // yet, so the volume has to be kept until one is made.
    rig.vida->settingsModel()->onChange(quieter);
    // Ending an idle session must not load the clips either; only beginning one does here.
    rig.vida->end();
    EXPECT_FALSE(rig.vida->audioLoaded());
    rig.vida->primary();
    ASSERT_TRUE(rig.vida->audioLoaded());
    EXPECT_TRUE(rig.vida->audio().hasClip("voice-inhale"));
    // Fresh preferences are muted, so this reads the level that is set, not a sound being heard.
    // The voice takes the volume as it is, without the breath's lower share.
    EXPECT_DOUBLE_EQ(rig.vida->audio().volume("voice-inhale"), 0.5);
}
