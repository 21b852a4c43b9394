/*
 * Runs a ManifestCharacterController against fakes and checks what reaches its view, its panel,
 * the stored settings and the timer's file. PackRig holds the fakes and builds a controller for a
 * small pack written to a temporary folder. Time passes only when a test advances the manual
 * scheduler, so blinks and timer ticks fall at exact moments. The ability classes stand in for the
 * add-on a controller can be given, whose pose, status and blink times take the place of the
 * controller's own. The tests declare the rig before the controller, so that the controller is
 * destroyed first.
 */
#include "Characters/ManifestCharacterAbility.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "DevWatch/DevWatchController.hpp"
#include "FakeDevWatch.hpp"
#include "Focus/FocusTimerStore.hpp"
#include "Foundation/PNGCodec.hpp"
#include "Foundation/SettingsStore.hpp"

#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"
#include "TestPacks.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace quillabode;
using namespace quillabode::testing;
using Behaviour = CharacterManifest::Behaviour;

namespace {

/// An ability that gives only what every ability must, and records what it is told.
class MinimalAbility : public ManifestCharacterAbility {
public:
    std::string accessibilityValue() const override { return "minimal"; }
    void activate() override { calls.push_back("activate"); }
    void deactivate() override { calls.push_back("deactivate"); }
    void pause() override { calls.push_back("pause"); }
    // Kept in the order of arrival, so a test can compare the whole sequence and catch an extra or
    // a missing call.
    std::vector<std::string> calls;
};

// Adds a pose that a test can change at will and a fixed status. The calls still go to the list of
// MinimalAbility, with motionChanged() now among them.
class PosingAbility final : public MinimalAbility {
public:
    std::optional<std::string> artworkPose() const override { return pose; }
    std::optional<std::string> statusOverride() const override { return "Watching"; }
    void motionChanged() override { calls.push_back("motionChanged"); }
    // Empty means the ability asks for no pose. Setting it tells nobody: with the ability already
    // attached, a test calls updatePose() on the controller afterwards.
    std::optional<std::string> pose;
};

// The controller's surroundings, kept in one place so that a test can change them while the
// controller runs. The environment's lambda captures this, so a rig must stay where it is and
// outlive the controller it made.
struct PackRig {
    MemorySettingsStore defaults;
    ManualScheduler scheduler;
    FakeScreens screens;
    FakePointer pointer;
    TemporaryFolder folder;
    // Read through the lambda in make() whenever the controller asks, so a change counts from the
    // next question on. The controller hears of the change itself only through motionChanged().
    bool reduceMotion = false;
    // Not owned: the window belongs to the controller once make() returns. The pointer is good
    // only as long as that controller lives, and a second make() would point it at the newer
    // window.
    RecordingPanelWindow* panel = nullptr;

    std::shared_ptr<ManifestCharacterController> make(const std::shared_ptr<const ManifestCharacter>& pack) {
        // The address is noted before the window is moved into the controller; afterwards made is
        // empty.
        auto made = std::make_unique<RecordingPanelWindow>(false, 1);
        panel = made.get();
        // The one scheduler fills two places of the environment, so a single advance() moves both
        // along together and they can't disagree about the time.
        ManifestCharacterController::Environment environment{defaults,
                                                             scheduler,
                                                             scheduler,
                                                             screens,
                                                             pointer,
                                                             [this] { return reduceMotion; },
                                                             folder / "Application Support"};
        return std::make_shared<ManifestCharacterController>(Companion(pack->manifest(), pack), std::move(environment),
                                                             std::move(made));
    }
    // A pack without the timer behaviour, so its status is its role and its primary action is no
    // timer action.
    std::shared_ptr<const ManifestCharacter> blinker() {
        return TestPack::make(folder / "packs", "blinker", {Behaviour::idle, Behaviour::blink});
    }
    // Leaving a name out of poses gives a pack that has the timer but lacks the image for one of
    // its states.
    std::shared_ptr<const ManifestCharacter> timerPack(std::vector<std::string> poses = {"idle", "blink", "active",
                                                                                         "paused", "complete"}) {
        return TestPack::make(folder / "packs", "ticker", {Behaviour::idle, Behaviour::blink, Behaviour::timer}, poses);
    }
    // Starts from the same "Application Support" folder that make() puts into the environment;
    // with another root the tests would look at a file the controller never uses.
    std::filesystem::path timerFile(const std::string& id) const {
        return FocusTimerStore::defaultURL(folder / "Application Support", id);
    }
};

// Text that doesn't parse gives a default Json value, so it is the comparison in the test that
// fails and not this helper.
Json fileOf(const std::filesystem::path& path) { return parseJson(readText(path)).value_or(Json()); }

} // namespace

// Reads the defaults directly from an ability that overrides none of them, then lets a controller
// use it. The exact list of calls also shows that setAbility() and prepareForActivation() tell the
// ability nothing that it records.
TEST(ManifestCharacterAbility, DefaultSlots) {
    PackRig rig;
    auto controller = rig.make(rig.blinker());
    auto ability = std::make_shared<MinimalAbility>();
    EXPECT_TRUE(ability->attachmentWindows().empty());
    EXPECT_FALSE(ability->artworkPose());
    EXPECT_FALSE(ability->statusOverride());
    EXPECT_DOUBLE_EQ(ability->blinkInterval(), 4.6);
    EXPECT_DOUBLE_EQ(ability->blinkDuration(), 0.14);
    ability->motionChanged(); // does nothing
    controller->setAbility(ability);
    controller->prepareForActivation();
    controller->activate();
    // Waking with the default: a second activate() without a deactivate() in between.
    ability->resumeMonitoring();
    EXPECT_EQ(ability->calls, (std::vector<std::string>{"activate", "activate"}));
    // Without a status of its own the role stands.
    EXPECT_EQ(controller->status(), "Testing role");
}

TEST(ManifestCharacterController, ComesOutWithTheArtItsPackWasLoadedWithWhateverBecameOfItsFiles) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
    };
    const std::vector<Case> cases = {
        {"made transparent",
         [](const std::filesystem::path& file) {
             // A new image with nothing drawn in it is clear all over: still a valid PNG, but with
             // no figure. Reading it again would therefore raise no decoding error, only lose the
             // art.
             writeText(file, PNGCodec::encode(RGBAImage(TestPack::width, TestPack::height)));
         }},
        {"removed", [](const std::filesystem::path& file) { std::filesystem::remove(file); }},
        {"no longer an image", [](const std::filesystem::path& file) { writeText(file, "not a picture"); }},
    };
    for (const Case& c : cases) {
        PackRig rig;
        const auto pack = rig.blinker();
        // The files change while the program runs, before the character is first brought out.
        for (const auto& [pose, file] : pack->manifest().poses)
            c.change(pack->directory() / file);
        // Opened after the files have changed, so that it catches what making and activating the
        // controller say about them.
        LogCapture log;
        auto controller = rig.make(pack);
        controller->prepareForActivation();
        controller->activate();
        // The text after << is evaluated only when the check fails, that is when there is a line;
        // front() on an empty list would be undefined.
        EXPECT_TRUE(log.lines().empty()) << c.name << ": " << log.lines().front();

        // The figure of columns 5…14 and rows 10…29 from the top, as loaded.
        EXPECT_EQ(pack->visibleBounds(), Rect(5, 0, 10, 20)) << c.name;
        const ManifestCharacterLayout& layout = controller->layout();
        // At scale 1 one pixel of the image is one point of the layout, which lets the count of
        // pixels below be compared with an area in points.
        const QImage drawn = controller->view().renderArt(1);
        int opaque = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                opaque += qAlpha(drawn.pixel(x, y)) > 20;
        // The figure is a filled rectangle, so its opaque pixels number width times height. An art
        // drawn clear, in part or at another size would give another number.
        EXPECT_EQ(opaque, static_cast<int>(std::lround(layout.visible.width() * layout.visible.height()))) << c.name;
        // Its window takes the mouse over the art, as any shown character's does.
        ASSERT_TRUE(rig.panel->inputRegion) << c.name;
        const auto& region = *rig.panel->inputRegion;
        // The region's rows run from the top down while the layout's y runs upwards, hence height
        // minus midY.
        EXPECT_TRUE(region.opaque(static_cast<int>(layout.visible.midX()),
                                  static_cast<int>(region.height() - layout.visible.midY())))
            << c.name;
        const Rect frame = rig.panel->frame();
        // This call takes a point on the desktop, so the art's middle is moved by the origin of
        // the panel's frame.
        controller->updateMousePassthrough(
            Point{frame.minX() + layout.visible.midX(), frame.minY() + layout.visible.midY()});
        EXPECT_FALSE(rig.panel->ignoresMouseEvents()) << c.name;
    }
}

// Steps around the default times, a wait of 4.6 s and a blink of 0.14 s. At 4.59 s the eyes are
// open, at 4.61 s closed, and at 4.75 s open again, since the blink ended at 4.74 s. The next wait
// counts from that end: 4.74 + 4.6 = 9.34 s, just before the last check at 9.35 s. Counted from
// the start of the blink, the second one would be over by then.
TEST(ManifestCharacterController, WithoutAnAbilityItBlinksAndShowsItsRole) {
    PackRig rig;
    auto controller = rig.make(rig.blinker());
    EXPECT_EQ(controller->status(), "Testing role");
    EXPECT_EQ(controller->primaryTitle(), "Settings");
    EXPECT_EQ(controller->view().accessibilityValue().toStdString(), "Testing role");
    controller->activate();
    EXPECT_EQ(controller->view().pose(), "idle");
    rig.scheduler.advance(4.59);
    EXPECT_EQ(controller->view().pose(), "idle");
    rig.scheduler.advance(0.02);
    EXPECT_EQ(controller->view().pose(), "blink");
    rig.scheduler.advance(0.14);
    EXPECT_EQ(controller->view().pose(), "idle");
    // And again, 4.6 s later.
    rig.scheduler.advance(4.6);
    EXPECT_EQ(controller->view().pose(), "blink");
}

TEST(ManifestCharacterController, BlinkingReusesTheInputRegionsAlreadyDrawn) {
    PackRig rig;
    auto controller = rig.make(rig.blinker());
    controller->activate();
    const auto idle = rig.panel->inputRegion;
    ASSERT_TRUE(idle);
    rig.scheduler.advance(4.61);
    ASSERT_EQ(controller->view().pose(), "blink");
    const auto blink = rig.panel->inputRegion;
    ASSERT_TRUE(blink);
    // The two poses must differ here, or the equalities further down would hold even if the
    // panel's region never changed.
    EXPECT_NE(blink, idle);
    // Back and forth, the panel gets the very maps it had: nothing is drawn again for them.
    rig.scheduler.advance(0.14);
    EXPECT_EQ(rig.panel->inputRegion, idle);
    rig.scheduler.advance(4.6);
    EXPECT_EQ(rig.panel->inputRegion, blink);
    // A new size draws anew.
    controller->setVisibleHeight(200, false);
    EXPECT_NE(rig.panel->inputRegion, blink);
    EXPECT_NE(rig.panel->inputRegion, idle);
}

// The first blink must fall after 5.9 s and by 6.1 s, where the default wait of 4.6 s would have
// brought one earlier. The second half brackets the length: still closed at 6.25 s, open at 6.3 s,
// against 0.14 s by default.
TEST(ManifestCharacterController, TheDeveloperWatchBlinksSlowerAndLonger) {
    PackRig rig;
    FakeDevWatchPlatform platform;
    auto controller = rig.make(rig.blinker());
    // In place before activate(), so the first wait is already timed with this ability attached.
    controller->setAbility(std::make_shared<DevWatchController>(
        controller, platform.environment(rig.scheduler, rig.scheduler, rig.screens, rig.defaults)));
    controller->activate();
    rig.scheduler.advance(5.9);
    EXPECT_EQ(controller->view().pose(), "idle");
    rig.scheduler.advance(0.2);
    EXPECT_EQ(controller->view().pose(), "blink");
    rig.scheduler.advance(0.15); // 0.25 s into the blink
    EXPECT_EQ(controller->view().pose(), "blink");
    rig.scheduler.advance(0.05);
    EXPECT_EQ(controller->view().pose(), "idle");
}

// Each press of the primary action moves the timer on: from idle to running, then to paused. The
// clock stands still throughout, so no blink can come between the checks.
TEST(ManifestCharacterController, PoseFollowsTheTimerAndTheAbility) {
    PackRig rig;
    auto controller = rig.make(rig.timerPack());
    controller->prepareForActivation();
    controller->activate();
    EXPECT_EQ(controller->view().pose(), "idle");
    controller->performPrimaryAction();
    EXPECT_EQ(controller->view().pose(), "active");
    controller->performPrimaryAction();
    EXPECT_EQ(controller->view().pose(), "paused");
    controller->reset();
    EXPECT_EQ(controller->view().pose(), "idle");

    auto ability = std::make_shared<PosingAbility>();
    controller->setAbility(ability);
    ability->pose = "complete";
    // The timer is idle here and would give the resting pose, so "complete" can only come from the
    // ability.
    controller->updatePose();
    EXPECT_EQ(controller->view().pose(), "complete");
    // A pose the pack has no image for shows the resting pose.
    ability->pose = "dancing";
    controller->updatePose();
    EXPECT_EQ(controller->view().pose(), "idle");
    // The view reads out the ability's own accessibility value, not the "Watching" of its
    // statusOverride().
    EXPECT_EQ(controller->view().accessibilityValue().toStdString(), "minimal");
}

TEST(ManifestCharacterController, AnotherPoseIsNeverReplacedByTheBlink) {
    PackRig rig;
    auto controller = rig.make(rig.timerPack());
    auto ability = std::make_shared<PosingAbility>();
    // Set before the ability is attached and the controller activated, as this test never calls
    // updatePose() itself.
    ability->pose = "active";
    controller->setAbility(ability);
    controller->activate();
    for (int i = 0; i < 30; ++i) {
        rig.scheduler.advance(0.5);
        ASSERT_EQ(controller->view().pose(), "active");
    }
}

// The timer's state and the picture are separate: the timer runs although the pack has no "active"
// image, and only the pose falls back.
TEST(ManifestCharacterController, ATimerPoseWithoutAnImageShowsIdle) {
    PackRig rig;
    auto controller = rig.make(rig.timerPack({"idle", "blink"}));
    controller->activate();
    controller->performPrimaryAction();
    EXPECT_EQ(controller->timer().status(), TimerStatus::running);
    EXPECT_EQ(controller->view().pose(), "idle");
}

TEST(ManifestCharacterController, NoBlinkWhileReduceMotionAndTheChangeRestartsIt) {
    PackRig rig;
    rig.reduceMotion = true;
    auto controller = rig.make(rig.blinker());
    auto ability = std::make_shared<PosingAbility>();
    controller->setAbility(ability);
    controller->activate();
    // This pack has no timer to tick, so a count of zero means that not even a blink is waiting.
    EXPECT_EQ(rig.scheduler.activeCount(), 0);
    // Long enough for four of the default waits of 4.6 s.
    rig.scheduler.advance(20);
    EXPECT_EQ(controller->view().pose(), "idle");

    // Raises the figure first, so that the zero lift after motionChanged() shows a reset and not
    // merely the starting value.
    controller->view().feedback().pickUp();
    rig.reduceMotion = false;
    // Needed after the flag is changed: with no blink scheduled, nothing else would make the
    // controller ask again.
    controller->motionChanged();
    EXPECT_EQ(controller->view().feedback().lift(), 0);
    EXPECT_EQ(ability->calls.back(), "motionChanged");
    // The wait starts afresh at motionChanged(); the 20 s spent without motion don't count towards
    // it.
    rig.scheduler.advance(4.61);
    EXPECT_EQ(controller->view().pose(), "blink");
}

TEST(ManifestCharacterController, NothingBlinksAfterDeactivate) {
    PackRig rig;
    auto controller = rig.make(rig.blinker());
    controller->activate();
    // Stops 0.6 s short of the first blink, so one is still waiting when deactivate() has to
    // cancel it.
    rig.scheduler.advance(4.0);
    controller->deactivate();
    EXPECT_EQ(rig.scheduler.activeCount(), 0);
    rig.scheduler.advance(10);
    EXPECT_EQ(controller->view().pose(), "idle");
    EXPECT_FALSE(rig.panel->isVisible());
    // Deactivated in the middle of a blink: the pose goes back to rest at once.
    controller->activate();
    // The new wait begins at the second activate(), so 4.65 s lies inside the blink, which runs
    // from 4.6 to 4.74 s. Had the 4.0 s from before been kept, the first blink would have come at
    // 0.6 s.
    rig.scheduler.advance(4.65);
    ASSERT_EQ(controller->view().pose(), "blink");
    controller->deactivate();
    EXPECT_EQ(controller->view().pose(), "idle");
    // Passes the moment at which the interrupted blink would have ended by itself.
    rig.scheduler.advance(1);
    EXPECT_EQ(controller->view().pose(), "idle");
}

// Follows one timer through its states and compares status text, button title and file after each
// step. Starting, pausing and resetting write the file, a plain tick doesn't.
TEST(ManifestCharacterController, ATimerPacksFileAfterPrimaryTickPauseAndReset) {
    PackRig rig;
    auto controller = rig.make(rig.timerPack());
    const auto file = rig.timerFile("ticker");
    EXPECT_EQ(controller->status(), "Ready \u00B7 25:00");
    EXPECT_EQ(controller->primaryTitle(), "Start focus");
    int changes = 0;
    controller->onChange = [&] { ++changes; };

    // Not on the desktop: the primary action does nothing.
    controller->performPrimaryAction();
    EXPECT_EQ(controller->timer().status(), TimerStatus::idle);
    // Building the controller and asking for its status must not create the file either.
    EXPECT_FALSE(std::filesystem::exists(file));

    controller->prepareForActivation();
    controller->activate();
    controller->performPrimaryAction();
    EXPECT_EQ(fileOf(file)["status"], "running");
    EXPECT_EQ(controller->primaryTitle(), "Pause");
    const std::string started = readText(file);

    // Drops the changes counted for activation and start, leaving just those of the ticks.
    changes = 0;
    // One change for each whole second: three ticks, and 25:00 less 3 s is 24:57. The advance also
    // stays below the first blink at 4.6 s.
    rig.scheduler.advance(3);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(controller->status(), "Running \u00B7 24:57");
    // A tick that completes nothing writes nothing.
    EXPECT_EQ(readText(file), started);

    controller->pauseTimer();
    EXPECT_EQ(fileOf(file)["status"], "paused");
    EXPECT_EQ(controller->status(), "Paused \u00B7 24:57");
    EXPECT_EQ(controller->primaryTitle(), "Resume");
    EXPECT_EQ(rig.scheduler.activeCount(), 1); // the blink alone: no tick while paused

    // Reset stores an idle timer; it doesn't delete the file.
    controller->reset();
    EXPECT_EQ(fileOf(file)["status"], "idle");
    EXPECT_EQ(controller->status(), "Ready \u00B7 25:00");
}

TEST(ManifestCharacterController, ACompletedPhaseWaitsForTheUser) {
    PackRig rig;
    auto controller = rig.make(rig.timerPack());
    controller->activate();
    controller->performPrimaryAction();
    // 25 minutes are 1500 s, so this lands exactly on the end of the focus phase.
    rig.scheduler.advance(1500);
    EXPECT_EQ(controller->timer().status(), TimerStatus::completed);
    EXPECT_EQ(controller->status(), "Complete \u00B7 00:00");
    EXPECT_EQ(controller->primaryTitle(), "Start rest");
    EXPECT_EQ(controller->view().pose(), "complete");
    // Unlike an ordinary tick, the one that completes the phase is written to the file.
    EXPECT_EQ(fileOf(rig.timerFile("ticker"))["status"], "completed");
    // Half a minute more must not start the rest by itself; that takes the primary action below.
    rig.scheduler.advance(30);
    EXPECT_EQ(controller->timer().status(), TimerStatus::completed);
    controller->performPrimaryAction();
    EXPECT_EQ(controller->timer().phase(), TimerPhase::shortBreak);
    EXPECT_EQ(controller->status(), "Running \u00B7 05:00");
}

TEST(ManifestCharacterController, ATimerThatRanAtQuitComesBackPaused) {
    PackRig rig;
    FocusTimer running;
    // Started 100 s before now, so 1500 - 100 = 1400 s are left, which is the 23:20 expected
    // below.
    running.start(rig.scheduler.now() - 100);
    // Saved before make(), because the state is checked with no activation in between: the
    // controller has to find the running timer in the file by itself.
    FocusTimerStore(rig.timerFile("ticker")).save(running);
    auto controller = rig.make(rig.timerPack());
    EXPECT_EQ(controller->timer().status(), TimerStatus::paused);
    EXPECT_EQ(controller->status(), "Paused \u00B7 23:20");
}

TEST(ManifestCharacterController, ATimerFileThatCannotBeReadIsHeldAndSaidUntilItReads) {
    PackRig rig;
    const auto file = rig.timerFile("ticker");
    // The user's timer, with a folder in its place for now: there, but not readable.
    FocusTimer theirs(TimerSettings{50, 10, 20, 4, true});
    // In the same temporary folder as the real path, since rename() can't move a file from one
    // file system to another.
    const auto parked = rig.folder / "parked.json";
    FocusTimerStore(parked).save(theirs);
    // Makes a folder of the timer file's own path. The folder inside it is there to show later
    // that nothing has been replaced.
    std::filesystem::create_directories(file / "inside");
    LogCapture log;
    auto controller = rig.make(rig.timerPack());
    controller->prepareForActivation();
    controller->activate();
    // The part after the colon is the system's own wording for reading a folder as a file.
    const std::string problem = "Can\u2019t read focus-timer.json: Is a directory";
    EXPECT_EQ(controller->timerProblem(), problem);
    // The problem takes the place of the usual "Ready" text, so the user sees why the timer won't
    // start.
    EXPECT_EQ(controller->status(), problem);
    EXPECT_TRUE(log.contains("could not read its timer"));
    // Start, pause and reset are refused; nothing is written over the folder.
    controller->performPrimaryAction();
    controller->pauseTimer();
    controller->reset();
    controller->deactivate();
    EXPECT_EQ(controller->timer().status(), TimerStatus::idle);
    EXPECT_TRUE(log.contains("did not start its timer"));
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));

    // Readable again: the next start reads the user's timer first.
    std::filesystem::remove_all(file);
    std::filesystem::rename(parked, file);
    controller->activate();
    controller->performPrimaryAction();
    EXPECT_FALSE(controller->timerProblem());
    EXPECT_EQ(controller->timer().status(), TimerStatus::running);
    // 50:00 shows that the timer was read from the file; a default one would say 25:00.
    EXPECT_EQ(controller->status(), "Running \u00B7 50:00");
    // Starting wrote the file again, and the user's settings must have survived that.
    EXPECT_EQ(fileOf(file)["settings"]["focusMinutes"], 50);
}

// The first round looks for a change to an existing file, the second for a file made from nothing.
// Text that is no timer is used so that any attempt to read and save it again would show.
TEST(ManifestCharacterController, APackWithoutTheTimerNeverTouchesItsFile) {
    PackRig rig;
    const auto file = rig.timerFile("blinker");
    std::filesystem::create_directories(file.parent_path());
    writeText(file, "not a timer");
    auto controller = rig.make(rig.blinker());
    controller->prepareForActivation();
    controller->activate();
    controller->performPrimaryAction();
    controller->pauseTimer();
    controller->reset();
    controller->deactivate();
    EXPECT_EQ(readText(file), "not a timer");
    EXPECT_EQ(controller->timer().status(), TimerStatus::idle);
    // With the file gone, pause and reset have the chance to create one.
    std::filesystem::remove(file);
    controller->activate();
    controller->pauseTimer();
    controller->reset();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ManifestCharacterController, FrameWritesAreThrottledDuringADragAndForcedAtTheDrop) {
    PackRig rig;
    auto controller = rig.make(rig.blinker());
    controller->activate();
    auto& view = controller->view();
    int moves = 0;
    controller->onMoved = [&] { ++moves; };
    // A missing entry reads as an empty text, in which the searches below find nothing.
    const auto stored = [&] { return rig.defaults.string("dedazud.blinker.frame").value_or(""); };

    // The flag tells the controller's move handler whether a move is a step of a drag or its end,
    // so it is set before the handler is called. The panel is moved by hand first, because the
    // handler stores the frame it finds.
    view.pointer().dragging = true;
    rig.panel->setFrame(Rect(300, 300, rig.panel->frame().width(), rig.panel->frame().height()));
    view.onMoved();
    const std::string first = stored();
    EXPECT_NE(first.find("{300, 300}"), std::string::npos) << first;
    rig.scheduler.advance(0.5);
    rig.panel->setFrame(Rect(310, 300, rig.panel->frame().width(), rig.panel->frame().height()));
    view.onMoved();
    // Half a second after the first write is too soon for another, so the store still holds x 300.
    EXPECT_EQ(stored(), first);
    // The drop writes at once.
    rig.scheduler.advance(0.1);
    // Cleared before the call, as the view does at the end of a drag; this is what makes the write
    // a forced one.
    view.pointer().dragging = false;
    view.onMoved();
    EXPECT_NE(stored().find("{310, 300}"), std::string::npos) << stored();
    // Holding back a write doesn't hold back the callback: two steps and the drop make three.
    EXPECT_EQ(moves, 3);
}

TEST(ManifestCharacterController, AStoredFrameGivesTheOriginAndTheLayoutTheSize) {
    PackRig rig;
    rig.defaults.setString("dedazud.blinker.frame", "{{100, 200}, {50, 60}}");
    auto controller = rig.make(rig.blinker());
    // Only the origin of the stored frame is used. Its 50 by 60 gives way to the size that the
    // layout works out.
    EXPECT_EQ(rig.panel->frame().origin, (Point{100, 200}));
    EXPECT_EQ(rig.panel->frame().size, controller->layout().size);
    EXPECT_NE(rig.panel->frame().size, (Size{50, 60}));

    PackRig broken;
    broken.defaults.setString("dedazud.blinker.frame", "{{nan, 200}, {50, 60}}");
    auto other = broken.make(broken.blinker());
    EXPECT_NE(broken.panel->frame().origin, (Point{100, 200}));
}

TEST(ManifestCharacterController, AStoredHeightSizesTheCharacter) {
    PackRig rig;
    rig.defaults.setNumber("dedazud.blinker.desktopHeight", 200);
    auto controller = rig.make(rig.blinker());
    EXPECT_NEAR(controller->layout().anchorRect().height(), 200, 10);
    PackRig text;
    // A value that isn't a number counts as none, which leaves the standard height of 320.
    text.defaults.setString("dedazud.blinker.desktopHeight", "tall");
    auto standard = text.make(text.blinker());
    EXPECT_NEAR(standard->layout().anchorRect().height(), 320, 10);
}

TEST(ManifestCharacterController, ANewHeightKeepsTheArtsBottomCentreAndTheDragGoesOn) {
    PackRig rig;
    auto controller = rig.make(rig.blinker());
    rig.panel->setFrame(Rect(400, 100, rig.panel->frame().width(), rig.panel->frame().height()));
    // The bottom centre of the art on the desktop: the art's place within the panel plus the
    // panel's origin.
    const auto anchorOf = [&] {
        const Rect art = controller->layout().anchorRect();
        const Rect frame = rig.panel->frame();
        return Point{frame.minX() + art.midX(), frame.minY() + art.minY()};
    };
    const Point before = anchorOf();
    auto& view = controller->view();
    // Sets the pointer's state as it is during a press, so that the resize happens in the middle
    // of a drag.
    view.pointer().dragOrigin = Point{0, 0};
    view.pointer().initialOrigin = rig.panel->frame().origin;
    const Point originBefore = rig.panel->frame().origin;
    controller->setVisibleHeight(200, false);
    EXPECT_EQ(anchorOf(), before);
    const Point originAfter = rig.panel->frame().origin;
    // A smaller panel needs another origin to keep the same anchor. Without a real shift the last
    // check would prove nothing.
    EXPECT_NE(originAfter, originBefore);
    // The drag's starting origin moves along, so the drag continues from the panel's new place
    // instead of its old one.
    EXPECT_EQ(*view.pointer().initialOrigin, originAfter);
}

TEST(ManifestCharacterController, ClampingKeepsTheArtOnItsScreen) {
    PackRig rig;
    auto controller = rig.make(rig.blinker());
    const Size size = rig.panel->frame().size;
    // Beyond the right edge and below the bottom at once, so both directions are corrected in a
    // single call. The frame is pushed back until its edges touch 1440 and 0, its size unchanged.
    rig.panel->setFrame(Rect(1400, -500, size.width, size.height));
    controller->clampFrame();
    const Rect frame = rig.panel->frame();
    EXPECT_EQ(frame.maxX(), 1440);
    EXPECT_EQ(frame.minY(), 0);
    // No screen at all: left alone.
    rig.screens.list.clear();
    rig.panel->setFrame(Rect(5000, 5000, size.width, size.height));
    controller->clampFrame();
    EXPECT_EQ(rig.panel->frame().origin, (Point{5000, 5000}));
}

TEST(ManifestCharacterController, ThePanelTakesTheMouseOnlyOverOpaqueArt) {
    PackRig rig;
    auto controller = rig.make(rig.blinker());
    rig.panel->setFrame(Rect(100, 100, rig.panel->frame().width(), rig.panel->frame().height()));
    const Rect art = controller->layout().anchorRect();
    // Placed over the art before activation, so that the first answer is already that the panel
    // takes the mouse.
    rig.pointer.position = {100 + art.midX(), 100 + art.midY()};
    controller->activate();
    EXPECT_FALSE(rig.panel->ignoresMouseEvents());
    ASSERT_TRUE(rig.panel->inputRegion);
    // The input shape: opaque over the art, clear in the panel's corner.
    const auto& region = *rig.panel->inputRegion;
    EXPECT_TRUE(region.opaque(static_cast<int>(art.midX()), static_cast<int>(region.height() - art.midY())));
    EXPECT_FALSE(region.opaque(2, 2));

    // Forgets the calls made by activation; the list compared below then holds only what
    // updateMousePassthrough() writes.
    rig.panel->calls.clear();
    // Two points in from the panel's lower left corner, where the picture is clear.
    controller->updateMousePassthrough(Point{102, 102});
    EXPECT_TRUE(rig.panel->ignoresMouseEvents());
    // An unchanged answer is not written again, and nothing else reaches the panel.
    controller->updateMousePassthrough(Point{103, 103});
    EXPECT_EQ(rig.panel->calls, (std::vector<std::string>{"ignoresMouseEvents true"}));

    // During a press the panel keeps the mouse.
    controller->updateMousePassthrough(Point{100 + art.midX(), 100 + art.midY()});
    controller->view().pointer().dragOrigin = Point{0, 0};
    controller->updateMousePassthrough(Point{102, 102});
    EXPECT_FALSE(rig.panel->ignoresMouseEvents());
}

TEST(ManifestCharacterController, DropsAreTakenOnlyWithACallback) {
    PackRig rig;
    auto controller = rig.make(rig.blinker());
    EXPECT_FALSE(controller->view().acceptDrops());
    controller->setOnDropText([](const std::string&) {});
    EXPECT_TRUE(controller->view().acceptDrops());
    // Taking the callback away must turn drops off again, not leave the view accepting what nobody
    // receives.
    controller->setOnDropText(nullptr);
    EXPECT_FALSE(controller->view().acceptDrops());
}

TEST(ManifestCharacterController, ViewCallbacksDoNothingOnceTheControllerIsGone) {
    PackRig rig;
    auto controller = rig.make(rig.blinker());
    int clicks = 0;
    controller->onClick = [&] { ++clicks; };
    controller->activate();
    // This resets the shared pointer and so destroys the controller; controller->reset() would
    // reset its timer. The window goes with it, so rig.panel must not be used from here on.
    controller.reset();
    // The scheduler lives on, and a blink was due at 4.6 s: it must find the controller gone and
    // do nothing.
    rig.scheduler.advance(10);
    EXPECT_EQ(clicks, 0);
}
