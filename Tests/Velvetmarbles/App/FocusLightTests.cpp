/*
 * Drives a focus light directly and checks its timer, its saved state and what it asks of the
 * application. LightRig gives the light a context whose callbacks append words to one list, while
 * its panel, view, tutorial and configuration come from the rig's fakes. A test presses the
 * light's actions, moves time by advancing the rig's scheduler, then looks for words in that list
 * or reads the timer file and the defaults back.
 */
#include "AppRig.hpp"

#include "Audio/InterfaceSoundCue.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Focus/FocusTimerStore.hpp"
#include "Platform/PanelWindow.hpp"
#include "Remote/ControlSystem.hpp"
#include "Settings/OnboardingController.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// The focus light on its own: the rig's fakes for its panel, view, tutorial and configuration, and a
/// context that writes down what the light asks of the application. There are no quick actions.
struct LightRig {
    // The order of these members matters: the later ones are made from the rig, and the light
    // comes last so that it is destroyed first, while the objects its context refers to still
    // exist.
    AppRig app;
    AppEnvironment env = app.environment();
    std::unique_ptr<PanelWindow> panel = app.neighbours.makeSpritePanel();
    std::unique_ptr<PixelSpriteView> view = app.neighbours.makeSpriteView();
    std::unique_ptr<OnboardingController> onboarding = app.neighbours.makeOnboarding();
    std::unique_ptr<ControlSystem> control = app.neighbours.makeControlSystem();
    std::vector<std::string> asked;
    std::unique_ptr<FocusLight> light;

    LightRig() {
        // Makes a callback that takes any arguments, ignores them and writes down one fixed word.
        // It holds a pointer to this rig, so the rig must stay where it was built.
        auto note = [this](std::string what) { return [this, what](auto&&...) { asked.push_back(what); }; };
        light = std::make_unique<FocusLight>(FocusLight::Context{
            env,
            *panel,
            *view,
            *onboarding,
            *control,
            [] { return nullptr; },
            [] { return std::string("zozed"); },
            [] { return nullptr; },
            note("focus"),
            [this](const std::string& id, const std::function<void()>& body) {
                // Written before the body runs, so the entry precedes whatever the body itself
                // asks for.
                asked.push_back("as:" + id);
                body();
            },
            note("popUpMenu"),
            note("setDesktopHeight"),
            [] { return false; },
            note("refreshMenu"),
            note("refreshLibrary"),
            note("refreshSoundSettings"),
            note("presentNotice"),
            [this](InterfaceSoundCue cue) { asked.push_back("sound:" + std::to_string(static_cast<int>(cue))); },
            note("moved"),
            note("showTimerInSettings"),
        });
        // The rig takes these setup steps itself, so each test starts with a light that has its
        // timer, preferences, view and frame. Their own requests land in the list too, which is
        // why a test may clear it first.
        light->loadTimer();
        light->loadPreferences();
        light->configureView();
        light->restoreFrame();
    }

    bool wasAsked(const std::string& what) const { return std::find(asked.begin(), asked.end(), what) != asked.end(); }
    TimerStatus status() const { return light->timerSession().timer.status(); }
};

// Spells a cue the way the rig's context writes it. The two must stay alike, or a check that a
// sound was not asked for would pass for the wrong reason.
std::string sound(InterfaceSoundCue cue) { return "sound:" + std::to_string(static_cast<int>(cue)); }

} // namespace

TEST(FocusLight, RunsItsTimerWithoutQuickActionsAndAsksTheApplicationForTheRest) {
    LightRig rig;
    // One minute of focus, so that advancing 60 seconds below reaches the end of the phase.
    rig.light->applySettings(TimerSettings{1, 5, 15, 4, true}, true, false);
    rig.asked.clear();
    rig.light->primaryAction();
    EXPECT_EQ(rig.status(), TimerStatus::running);
    EXPECT_TRUE(rig.light->sessionTimerActive());
    EXPECT_TRUE(rig.wasAsked(sound(InterfaceSoundCue::start)));
    EXPECT_TRUE(rig.wasAsked("refreshMenu"));

    // The phase ends on a tick: the completion sound plays on the light's behalf, with no bubble to show.
    rig.asked.clear();
    rig.app.scheduler.advance(60);
    EXPECT_TRUE(rig.wasAsked("as:zozed"));
    EXPECT_TRUE(rig.wasAsked(sound(InterfaceSoundCue::complete)));
    EXPECT_EQ(rig.light->timerSession().timer.phase(), TimerPhase::shortBreak);
    // Read back through a fresh store, which shows that the finished session reached the file and
    // not just memory.
    EXPECT_EQ(FocusTimerStore(rig.app.timerFile()).load(rig.app.scheduler.now()).completedFocusSessions(), 1);
}

TEST(FocusLight, ATimerFileThatCannotBeReadIsHeldAndSaidUntilItReads) {
    LightRig rig;
    // The user's timer, with a folder in its place for now: there, but not readable.
    const auto file = rig.app.timerFile();
    // Parked in the same folder as the timer file, so that a plain rename can put it back later.
    const auto parked = file.parent_path() / "parked.json";
    FocusTimer theirs(TimerSettings{50, 10, 20, 4, true});
    FocusTimerStore(parked).save(theirs);
    std::filesystem::remove(file);
    // The folder gets a child so that it is not empty: a plain remove cannot clear it away, and
    // the check further down can tell that the light left it alone.
    std::filesystem::create_directories(file / "inside");
    LogCapture log;
    rig.light->loadTimer();
    const std::string problem = "Can\u2019t read focus-timer.json: Is a directory";
    EXPECT_EQ(rig.light->timerProblem(), problem);
    EXPECT_TRUE(log.contains("Zozed could not read its timer"));
    // Start, reset and new lengths are refused, and the light says why.
    rig.asked.clear();
    rig.light->primaryAction();
    rig.light->resetSession();
    rig.light->applySettings(TimerSettings{5, 5, 15, 4, true}, true, false);
    EXPECT_EQ(rig.status(), TimerStatus::idle);
    EXPECT_FALSE(rig.wasAsked(sound(InterfaceSoundCue::start)));
    EXPECT_TRUE(rig.wasAsked("refreshMenu"));
    EXPECT_EQ(rig.view->stateDescription(), problem);
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));

    // Readable again: the next start reads the user's timer first.
    std::filesystem::remove_all(file);
    // A file cannot be renamed over a folder, so the folder had to go first.
    std::filesystem::rename(parked, file);
    rig.light->primaryAction();
    EXPECT_FALSE(rig.light->timerProblem());
    EXPECT_EQ(rig.status(), TimerStatus::running);
    // 50 comes from the user's file. The 5 passed to applySettings while the file could not be
    // read must not turn up here or in the saved copy.
    EXPECT_EQ(rig.light->timerSession().timer.settings().focusMinutes, 50);
    EXPECT_EQ(FocusTimerStore(file).load(rig.app.scheduler.now()).settings().focusMinutes, 50);
}

TEST(FocusLight, ASwitchedOffLightShowsTheNoticeAndKeepsItsTimer) {
    LightRig rig;
    // Switched off after the light was built, so the light has to consult the configuration when
    // an action arrives.
    rig.app.neighbours.control->configuration.characters["zozed"] = {false, std::nullopt};
    rig.light->primaryAction();
    rig.light->resetSession();
    EXPECT_EQ(rig.status(), TimerStatus::idle);
    // One notice for the start and one for the reset.
    EXPECT_EQ(std::count(rig.asked.begin(), rig.asked.end(), "presentNotice"), 2);
    EXPECT_FALSE(rig.wasAsked(sound(InterfaceSoundCue::start)));
}

TEST(FocusLight, HidingPausesARunningTimerAndSaysWhy) {
    struct Case {
        const char* name;
        int presses; // 0 idle, 1 running, 2 paused by the user
        std::optional<ZozedPauseReason> reason;
    };
    const Case cases[] = {
        {"idle", 0, std::nullopt}, {"running", 1, ZozedPauseReason::hidden}, {"paused by the user", 2, std::nullopt}};
    for (const auto& c : cases) {
        LightRig rig;
        for (int press = 0; press < c.presses; ++press)
            rig.light->primaryAction();
        rig.light->setShown(true);
        EXPECT_TRUE(rig.light->shown()) << c.name;
        // Forgets any frame saved so far, so the one found below must have been written by hiding.
        rig.app.defaults.remove("dedazud.zozed.frame");

        rig.light->setShown(false);
        EXPECT_FALSE(rig.light->shown()) << c.name;
        // Only a timer that hiding itself stopped gets a reason; one that was idle or already
        // paused by the user keeps none.
        EXPECT_EQ(rig.light->pauseReason(), c.reason) << c.name;
        EXPECT_NE(rig.status(), TimerStatus::running) << c.name;
        EXPECT_FALSE(rig.light->sessionTimerActive()) << c.name;
        EXPECT_TRUE(rig.app.defaults.contains("dedazud.zozed.frame")) << c.name;
    }
}

TEST(FocusLight, ItsTickAndViewCallbacksDoNothingOnceTheLightIsGone) {
    LightRig rig;
    rig.light->primaryAction();
    ASSERT_TRUE(rig.light->sessionTimerActive());
    // Copies, so that they can still be called after the light is gone, whatever becomes of the
    // view's own callbacks.
    const auto moved = rig.view->onMoved;
    const auto resize = rig.view->onResize;
    const auto menu = rig.view->onMenu;
    const auto frame = rig.app.defaults.string("dedazud.zozed.frame");
    rig.light.reset();
    rig.asked.clear();

    // 25 minutes, time enough for a tick left behind by the running timer to show itself.
    rig.app.scheduler.advance(1500);
    moved();
    resize(8);
    menu(Point{100, 100});
    EXPECT_TRUE(rig.asked.empty());
    EXPECT_EQ(rig.app.defaults.string("dedazud.zozed.frame"), frame);
}

TEST(FocusLight, TheTimersFolderAndTheParentsItMakesArePrivate) {
    // Nothing else runs before the check, so building the rig must already have made all three
    // folders.
    LightRig rig;
    const auto support = rig.env.applicationSupport;
    for (const auto& folder : {support / "Velvetmarbles", support / "Velvetmarbles" / "dedazud",
                               support / "Velvetmarbles" / "dedazud" / "zozed"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        // The mask drops the file type bits; 0700 leaves access to the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}
