/*
 * Plays the snake game through its ability with hand-moved time and faked screens, windows and
 * application events. SnakeRig builds a character controller from a test pack; make() attaches a
 * SnakeAbility to it, show() activates the character, and play() then opens the game window. From
 * there the tests advance the scheduler to move the snake, call the view's handlers or fire fake
 * events, and read back game state, sounds, stored settings and window activations. A replaceable
 * food chooser decides where food lands, so a bite and a score can be forced at a known step.
 */
#include "Characters/DesktopLayout.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Snake/SnakeAbility.hpp"
#include "Snake/SnakeGameView.hpp"
#include "Snake/SnakeGameWindow.hpp"

#include "FakeActiveWindows.hpp"
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"
#include "TestPacks.hpp"
#include "TestSupport.hpp"

#include <QCoreApplication>
#include <QKeyEvent>

#include <QTest>

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;
using Strings = std::vector<std::string>;

namespace {

constexpr std::int64_t ownProcess = 4242;
// Its process differs from ownProcess, which lets the ability tell it from the application's own
// windows when it picks the one to return the keyboard to.
const ActiveWindow terminal{0x600001, 77};

// Cues without a name here become "other", so an unexpected one still shows up in a compared list
// and is not lost.
const char* cueName(InterfaceSoundCue cue) {
    switch (cue) {
    case InterfaceSoundCue::start: return "start";
    case InterfaceSoundCue::pause: return "pause";
    case InterfaceSoundCue::end: return "end";
    case InterfaceSoundCue::complete: return "complete";
    case InterfaceSoundCue::open: return "open";
    default: return "other";
    }
}

/// Food always goes to the first free cell: the bottom-left corner, out of the snake's way.
SnakeCell corner(const std::vector<SnakeCell>& cells) { return cells.front(); }

// Members are destroyed in reverse order, so the ability and the controller go before the store,
// scheduler and fakes they were built on. Keep those above runtime and snake.
struct SnakeRig {
    MemorySettingsStore defaults;
    NotificationCenter notifications;
    ManualScheduler scheduler;
    FakeScreens screens;
    FakePointer pointer;
    FakeActiveWindows activeWindows;
    FakeApplicationActivity activity;
    TemporaryFolder folder;
    // The ability reaches this through a lambda that looks it up at each call, so a test can
    // replace it in the middle of a game. Food already placed stays where it is until the next
    // placement.
    SnakeFoodChooser chooser = corner;
    std::shared_ptr<ManifestCharacterController> runtime;
    std::shared_ptr<SnakeAbility> snake;
    Strings sounds;
    int changes = 0;

    SnakeRig() {
        auto pack =
            TestPack::make(folder / "packs", "snake", {CharacterManifest::Behaviour::idle}, {"idle", "blink", "ready"});
        // The one manual scheduler fills both scheduler places, so no time passes for the
        // controller or the ability until a test calls advance().
        runtime = std::make_shared<ManifestCharacterController>(
            Companion(pack->manifest(), pack),
            ManifestCharacterController::Environment{defaults, scheduler, scheduler, screens, pointer,
                                                     [] { return false; }, folder / "Application Support"},
            std::make_unique<RecordingPanelWindow>(false, 1));
        activeWindows.current = terminal;
        // The test pack's art pixel is 16 points: a large screen holds a board of 20 x 12 cells.
        screens.list = {{Rect(0, 0, 2560, 1600), Rect(0, 0, 2560, 1560), 1}};
    }
    // Attaches the ability without showing the character, which leaves room to change settings,
    // screens or hooks before play().
    SnakeAbility& make() {
        snake = std::make_shared<SnakeAbility>(
            runtime, SnakeAbility::Environment{defaults, notifications, scheduler, scheduler, screens, activeWindows,
                                               activity, [] { return false; }, ownProcess,
                                               [this](const std::vector<SnakeCell>& cells) { return chooser(cells); }});
        runtime->setAbility(snake);
        snake->onSound = [this](InterfaceSoundCue cue) { sounds.push_back(cueName(cue)); };
        snake->onChange = [this] { ++changes; };
        return *snake;
    }
    void show() {
        runtime->prepareForActivation();
        runtime->activate();
    }
    // The order matters: play() opens nothing while the character is not shown, so show() has to
    // come before it.
    SnakeAbility& playing() {
        make();
        show();
        snake->play();
        return *snake;
    }
    // Each call makes a new store over the same defaults and notifications, so what a test writes
    // here is what the ability reads.
    SnakeStore store() { return SnakeStore(defaults, notifications); }
    // Needs a game to exist, since the pointer is dereferenced unchecked; a chooser that may run
    // before the first game has to test for that itself.
    const SnakeGame& game() { return *snake->game(); }
    // Hands the event straight to the view, so the window does not need the keyboard, but a game
    // view has to be open.
    void key(int key, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        snake->gameView()->keyDown(&event);
    }
};

} // namespace

TEST(SnakeAbility, TellsItsBestScoreAndShowsReadyWhileAGameCanStart) {
    SnakeRig rig;
    auto& snake = rig.make();
    rig.store().record(12);
    EXPECT_EQ(snake.accessibilityValue(), "Snake game, best score 12. Click for Play and Settings.");
    EXPECT_EQ(snake.statusOverride(), "Best score · 12");
    EXPECT_EQ(snake.artworkPose(), std::nullopt);
    // The ready pose has two separate causes, open quick actions and an open game window. The
    // first is switched off again before the second is tried.
    snake.quickActionsPresented(true);
    EXPECT_EQ(snake.artworkPose(), "ready");
    snake.quickActionsPresented(false);
    rig.show();
    snake.play();
    EXPECT_EQ(snake.artworkPose(), "ready") << "while the game window is open";
}

TEST(SnakeAbility, PlayOpensNothingWhereNoBoardCanStand) {
    {
        SnakeRig rig;
        auto& snake = rig.make();
        snake.play();
        EXPECT_FALSE(snake.hasGameWindow()) << "not shown";
    }
    {
        SnakeRig rig;
        rig.screens.list = {{Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), 1}};
        auto& snake = rig.make();
        rig.show();
        snake.play();
        EXPECT_FALSE(snake.hasGameWindow()) << "a board under 8 x 8 cells";
        // No start cue either: a refused play() has to stay silent as well as windowless.
        EXPECT_TRUE(rig.sounds.empty());
    }
    {
        SnakeRig rig;
        rig.screens.list.clear();
        auto& snake = rig.make();
        rig.show();
        snake.play();
        EXPECT_FALSE(snake.hasGameWindow()) << "no screens";
    }
}

TEST(SnakeAbility, TheBoardCoversTheScreenTheSnakeStandsOn) {
    SnakeRig rig;
    // The character stands on the left screen; the right one is larger.
    rig.screens.list = {{Rect(0, 0, 2560, 1600), Rect(0, 0, 2560, 1560), 1},
                        {Rect(2560, 0, 3840, 2160), Rect(2560, 0, 3840, 2160), 1}};
    auto& snake = rig.playing();
    ASSERT_TRUE(snake.hasGameWindow());
    const auto& board = snake.gameView()->board();
    EXPECT_EQ(snake.gameView()->width(), 2560);
    EXPECT_EQ(snake.gameView()->height(), 1560) << "the strip above the visible frame is left out";
    // The cast drops the fraction, so a strip narrower than one tile does not count as a column.
    EXPECT_EQ(board.columns, static_cast<std::int64_t>(2560 / board.tile));
    EXPECT_EQ(rig.game().columns(), board.columns);
    EXPECT_EQ(rig.sounds, Strings{"start"});
}

TEST(SnakeAbility, AnchorOffEveryScreenPicksTheLargestOverlapAndTheFirstOnATie) {
    struct Case {
        const char* name;
        double leftRaise;
        double rightRaise;
        bool left;
    };
    const Case cases[] = {{"tie keeps the first", 1, 1, true},
                          {"the right overlaps more", 5, 1, false},
                          {"the left overlaps more", 1, 5, true}};
    for (const auto& c : cases) {
        SnakeRig rig;
        auto& snake = rig.make();
        rig.show();
        const Rect panel = rig.runtime->panel().frame();
        const Point anchor = DesktopLayout::anchor(panel, rig.runtime->layout().anchorRect());
        // Both screens start just above the anchor, so neither holds it; each meets one half of the panel.
        const Rect left(panel.minX() - 1200, anchor.y + c.leftRaise, 1200 + panel.width() / 2, 1200);
        const Rect right(panel.midX(), anchor.y + c.rightRaise, 1300, 1200);
        // The screens are replaced after show(), because their frames are worked out from where
        // the panel already stands.
        rig.screens.list = {{left, left, 1}, {right, right, 1}};
        snake.play();
        ASSERT_TRUE(snake.hasGameWindow()) << c.name;
        EXPECT_EQ(snake.gameView()->width(), static_cast<int>(std::lround((c.left ? left : right).width()))) << c.name;
    }
}

TEST(SnakeAbility, StepsComeAfterTheFirstDelayAndThenAtTheChosenSpeed) {
    SnakeRig rig;
    auto& snake = rig.playing();
    // A copy, because the body changes as the snake moves and the later checks count cells from
    // this start.
    const SnakeCell head = rig.game().body().front();
    // The first step is due at 0.8 s, so 0.799 s falls just short of it and the next 0.002 s
    // passes it.
    rig.scheduler.advance(0.799);
    EXPECT_EQ(rig.game().body().front(), head);
    rig.scheduler.advance(0.002);
    EXPECT_EQ(rig.game().body().front(), (SnakeCell{head.x + 1, head.y}));
    // Level 4 with the speed-up at score 0: 0.18 s. The speed is read again at every step.
    rig.store().setSpeed(SnakeSpeed(6));
    rig.store().setRampAsEating(false);
    // The step already pending keeps the 0.18 s it was scheduled with, so level 6 first shows in
    // the interval after it.
    rig.scheduler.advance(0.178);
    EXPECT_EQ(rig.game().body().front().x, head.x + 1);
    rig.scheduler.advance(0.002);
    EXPECT_EQ(rig.game().body().front().x, head.x + 2);
    rig.scheduler.advance(0.123);
    EXPECT_EQ(rig.game().body().front().x, head.x + 2) << "level 6 steps every 0.125 s";
    rig.scheduler.advance(0.002);
    EXPECT_EQ(rig.game().body().front().x, head.x + 3);
    EXPECT_TRUE(snake.stepPending());
}

TEST(SnakeAbility, CuesFollowTheGameOnlyWithGameSoundsOn) {
    for (const bool on : {true, false}) {
        SnakeRig rig;
        rig.store().setSounds(on);
        // Food straight ahead of the head on the middle row, then nothing reachable.
        rig.chooser = [](const std::vector<SnakeCell>& cells) { return cells.front(); };
        auto& snake = rig.playing();
        const SnakeCell head = rig.game().body().front();
        // The head is captured by value, so the target stays two cells ahead of the starting cell
        // even after the snake has moved.
        rig.chooser = [head](const std::vector<SnakeCell>& cells) {
            for (const auto& cell : cells)
                if (cell.y == head.y && cell.x == head.x + 2) return cell;
            return cells.front();
        };
        snake.gameView()->onPause(); // pause
        snake.gameView()->onPause(); // resume
        rig.scheduler.advance(0.2);  // moved (the food was placed before the chooser changed)
        snake.gameView()->onRestart();
        rig.scheduler.advance(0.81); // moved onto head.x + 1; food now at head.x + 2
        rig.scheduler.advance(0.19); // ate
        // Run into the right wall.
        for (int i = 0; i < 200 && rig.game().status() == SnakeStatus::running; ++i)
            rig.scheduler.advance(0.2);
        // The loop gives up after 200 rounds, so a snake that does not die fails here and does not
        // hang the test.
        ASSERT_EQ(rig.game().status(), SnakeStatus::gameOver);
        // In order: play, pause, resume, restart, the bite and the wall. Resuming and restarting
        // share the start cue, which is why it comes twice in a row.
        const Strings expected = on ? Strings{"start", "pause", "start", "start", "open", "end"} : Strings{};
        EXPECT_EQ(rig.sounds, expected) << on;
    }
}

TEST(SnakeAbility, LosingTheUsersAttentionPausesSilently) {
    SnakeRig rig;
    auto& snake = rig.playing();
    // The window has to be active first, so that the pause is seen on a game that really had the
    // keyboard.
    ASSERT_TRUE(QTest::qWaitForWindowActive(snake.gameWindow()));
    rig.sounds.clear();
    rig.activity.fire(ApplicationActivity::Event::resignedActive);
    EXPECT_EQ(rig.game().status(), SnakeStatus::paused);
    EXPECT_FALSE(snake.stepPending());
    EXPECT_TRUE(rig.sounds.empty());
    EXPECT_EQ(snake.gameView()->accessibilityValue(), "Paused, score 0, best 0");
    // The window losing the keyboard does the same; a paused game stays paused.
    snake.gameWindow()->onFocusLost();
    EXPECT_EQ(rig.game().status(), SnakeStatus::paused);
}

TEST(SnakeAbility, PlayFromTheQuickActionsClosesThemOnceTheGameHasTheKeyboard) {
    SnakeRig rig;
    auto& snake = rig.make();
    int dismissed = 0;
    AbilityHooks hooks;
    hooks.dismiss = [&] {
        ++dismissed;
        // Reporting the quick actions as closed is what keeps the dismissal to one: the next focus
        // gain finds nothing left to dismiss.
        snake.quickActionsPresented(false);
    };
    snake.connect(hooks);
    rig.show();
    snake.quickActionsPresented(true);
    snake.performQuickPrimary();
    ASSERT_TRUE(snake.hasGameWindow());
    EXPECT_EQ(dismissed, 0) << "closed before the window manager handed the keyboard to the game";
    ASSERT_TRUE(QTest::qWaitForWindowActive(snake.gameWindow()));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(rig.game().status(), SnakeStatus::running);
    // Later activations find them closed.
    snake.gameWindow()->onFocusGained();
    EXPECT_EQ(dismissed, 1);
}

TEST(SnakeAbility, TheApplicationGoingInactivePausesTheGameAlsoBeforeItsWindowHadTheKeyboard) {
    SnakeRig rig;
    auto& snake = rig.playing();
    // Guards the premise: no events have been processed since play(), and the pause must come from
    // the application event alone.
    ASSERT_FALSE(snake.gameWindow()->isActiveWindow());
    rig.activity.fire(ApplicationActivity::Event::resignedActive);
    EXPECT_EQ(rig.game().status(), SnakeStatus::paused);
    EXPECT_FALSE(snake.stepPending());
}

TEST(SnakeAbility, ADesktopSwitchHidesTheGameAndPlayBringsItBackStillPaused) {
    SnakeRig rig;
    auto& snake = rig.playing();
    // The window is hidden and not closed, so the game survives, and the later play() shows it
    // again without starting a new one.
    rig.activeWindows.fire(ActiveWindows::Change::desktop);
    ASSERT_TRUE(snake.hasGameWindow());
    EXPECT_FALSE(snake.gameWindow()->isVisible());
    EXPECT_EQ(rig.game().status(), SnakeStatus::paused);
    rig.sounds.clear();
    snake.play();
    EXPECT_TRUE(snake.gameWindow()->isVisible());
    EXPECT_EQ(rig.game().status(), SnakeStatus::paused);
    EXPECT_TRUE(rig.sounds.empty());
}

TEST(SnakeAbility, TheFasterKeyAtTheTopSpeedOnlyFlashes) {
    SnakeRig rig;
    auto& snake = rig.playing();
    int posted = 0;
    rig.notifications.addObserver(quillabodeSnakePreferencesChanged, [&] { ++posted; });
    rig.store().setSpeed(SnakeSpeed(8));
    // Setting level 8 posts a notification too, so the count starts over before the key is
    // pressed.
    posted = 0;
    const int changes = rig.changes;
    rig.key(Qt::Key_Equal, "=");
    EXPECT_EQ(rig.store().speed().level(), 9);
    EXPECT_EQ(snake.gameView()->speedNotice(), "Speed · Super fast");
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(rig.changes, changes + 1);
    // At level 9 there is nothing higher to store, so neither the notification nor onChange
    // follows; the notice is still shown as the answer to the key.
    rig.key(Qt::Key_Equal, "=");
    EXPECT_EQ(rig.store().speed().level(), 9);
    EXPECT_EQ(snake.gameView()->speedNotice(), "Speed · Super fast");
    EXPECT_EQ(posted, 1) << "nothing stored";
    EXPECT_EQ(rig.changes, changes + 1);
}

TEST(SnakeAbility, QuitRecordsTheScoreAndGivesTheKeyboardBackWhileTheWindowLives) {
    struct Case {
        const char* name;
        bool closed;
        bool restore;
        std::size_t activations;
    };
    const Case cases[] = {{"escape returns to the terminal", false, true, 1},
                          {"the terminal went away", true, true, 0},
                          {"before the settings window", false, false, 0}};
    for (const auto& c : cases) {
        SnakeRig rig;
        auto& snake = rig.make();
        rig.show();
        // The application's own window is in front when play() runs, yet the remembered window
        // must still be the terminal from before it.
        rig.activeWindows.switchTo(ActiveWindow{0x400001, ownProcess}); // our own quick actions
        snake.play();
        ASSERT_EQ(snake.previousWindow(), terminal) << c.name;
        rig.chooser = [&rig](const std::vector<SnakeCell>& cells) {
            const SnakeCell head = rig.game().body().front();
            for (const auto& cell : cells)
                if (cell == SnakeCell{head.x + 1, head.y}) return cell;
            return cells.front();
        };
        // The first food was placed before the chooser changed. Restarting places it anew,
        // directly ahead of the head, so the single step at 0.8 s eats it and makes the score 1.
        snake.gameView()->onRestart();
        rig.scheduler.advance(0.81);
        ASSERT_EQ(rig.game().score(), 1) << c.name;
        if (c.closed) rig.activeWindows.closed.insert(terminal.window);
        if (c.restore) {
            rig.key(Qt::Key_Escape);
        } else {
            // Quits without handing the keyboard back, since the settings window is about to open.
            snake.settingsWillOpen();
        }
        EXPECT_FALSE(snake.hasGameWindow()) << c.name;
        EXPECT_FALSE(snake.stepPending()) << c.name;
        EXPECT_EQ(rig.store().bestScore(), 1) << c.name;
        EXPECT_EQ(rig.activeWindows.activations.size(), c.activations) << c.name;
        EXPECT_EQ(snake.artworkPose(), std::nullopt) << c.name;
        // No event loop runs here, so anything queued with deleteLater is deleted now, while this
        // case's rig still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(SnakeAbility, AScreenChangeClosesTheGameAndRecordsItsScore) {
    SnakeRig rig;
    auto& snake = rig.playing();
    // Unlike a desktop switch, which keeps the hidden game, a screen change drops the window and
    // returns to the terminal once.
    rig.activity.fire(ApplicationActivity::Event::screensChanged);
    EXPECT_FALSE(snake.hasGameWindow());
    EXPECT_EQ(rig.activeWindows.activations, std::vector<ActiveWindow>{terminal});
}

TEST(SnakeAbility, ANewBestIsShownAgainstTheBestAtTheStart) {
    SnakeRig rig;
    rig.store().record(0);
    rig.chooser = [&rig](const std::vector<SnakeCell>& cells) {
        // The first food is chosen while the game is still being made, when there is no head to
        // look at yet.
        if (!rig.snake || !rig.snake->game()) return cells.front();
        const SnakeCell head = rig.game().body().front();
        for (const auto& cell : cells)
            if (cell == SnakeCell{head.x + 1, head.y}) return cell;
        return cells.front();
    };
    auto& snake = rig.playing();
    snake.gameView()->onRestart(); // food now straight ahead
    rig.scheduler.advance(0.81);
    ASSERT_EQ(rig.game().score(), 1);
    // The bite has already stored 1 as the best, so comparing with the stored value would give 1
    // against 1 and no new best. Against the 0 from the start of the game it counts.
    EXPECT_TRUE(snake.gameView()->newBest());
    EXPECT_EQ(rig.store().bestScore(), 1) << "recorded at the bite";
    EXPECT_EQ(snake.gameView()->best(), 1);
}

TEST(SnakeAbility, GoingAwayWithAStepPendingIsSafe) {
    SnakeRig rig;
    rig.playing();
    // The controller and the rig both let go of the ability while its first step is still waiting.
    // Advancing 2 s passes the 0.8 s at which that step was due, and the observer counts show that
    // it unregistered itself.
    rig.runtime->setAbility(nullptr);
    rig.snake.reset();
    rig.scheduler.advance(2);
    EXPECT_EQ(rig.activeWindows.observerCount(), 0u);
    EXPECT_EQ(rig.activity.observerCount(), 0u);
}
