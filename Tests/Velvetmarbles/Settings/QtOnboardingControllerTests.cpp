/*
 * Drives the onboarding controller through its tutorial and its install offer, with time, global
 * hot keys and stored settings replaced by test doubles. Rig wires the controller's callbacks into
 * one list of strings, so a test can check both what was reported and in which order. Tests begin
 * the tutorial, move it on by sending events or advancing the manual clock, then look at the step,
 * the card, the held Escape key and the completion flag. Delayed work runs only when the clock is
 * advanced, and posted work is run by runPosted, so checks placed just before and after a deadline
 * pin it down.
 */
#include "Settings/QtOnboardingController.hpp"

#include "FakeHotKeys.hpp"
#include "Foundation/SettingsStore.hpp"
#include "ManualScheduler.hpp"
#include "Settings/SettingsPersistence.hpp"
#include "Settings/TutorialCard.hpp"
#include "Settings/TutorialFrame.hpp"
#include "Settings/TutorialPanel.hpp"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

constexpr std::uint32_t escapeKey = 53;

/// A tutorial over the manual clock, fake hot keys and memory defaults, recording every callback.
struct Rig {
    // The controller is built from references to the members above it, and its callbacks write to
    // calls and read reduced. Declared last, it is constructed after them and destroyed before
    // them, so keep it at the end.
    ManualScheduler scheduler;
    MemorySettingsStore defaults;
    FakeHotKeys hotKeys;
    std::vector<std::string> calls;
    // Read through the reduceMotion callback when the controller asks, so tests set it before
    // begin.
    bool reduced = false;
    QtOnboardingController tutorial{scheduler, defaults, &hotKeys};

    Rig() {
        // Routes a fake key press back into the controller, so hotKeys.press exercises the path
        // from the registered key to the end of the tutorial.
        hotKeys.setPressedHandler([this](HotKeyIdentity identity) { tutorial.hotKeyPressed(identity); });
        tutorial.reduceMotion = [this] { return reduced; };
        tutorial.onStart = [this] { calls.push_back("start"); };
        tutorial.onStepChanged = [this] { calls.push_back("stepChanged"); };
        tutorial.onShowActions = [this] { calls.push_back("showActions"); };
        tutorial.onCleanup = [this] { calls.push_back("cleanup"); };
        // An empty frame means the character goes back to normal and is logged as "frame:none";
        // landing frame 2 is logged as "frame:2".
        tutorial.onArrivalFrame = [this](std::optional<int> frame) {
            calls.push_back(frame ? "frame:" + std::to_string(*frame) : "frame:none");
        };
        // A fixed place for the character keeps the layout repeatable. The 600 is the left edge of
        // the art, which the card placement test compares against.
        tutorial.attachment = [] {
            return TutorialAttachment{Rect(600, 300, 150, 220), 480, Rect(0, 0, 1280, 800), DialoguePalette::vida};
        };
    }

    // No tutorial and a tutorial without a step both come out as an empty optional, so comparing
    // the result with a step is simply false once the tutorial has ended.
    std::optional<TutorialStep> step() const {
        const auto state = tutorial.state();
        return state ? state->step : std::nullopt;
    }
    // A flag that was never written counts as not completed.
    bool completed() const { return defaults.boolean(SettingsPersistence::tutorialKey).value_or(false); }
    // The panel is null before the tutorial begins and after it ends, so it has to be tested
    // before its visibility.
    bool cardShown() const { return tutorial.panel() && tutorial.panel()->isVisible(); }
    /// Runs the tutorial to the given step through the events the user would cause.
    void reach(TutorialStep target) {
        // Each pair is a step and the event that leaves it. For example, reach(swap) from arrival
        // sends arrived, clicked and startedOrClosed, then stops. The clock is not advanced here,
        // so the timers of the step that is reached still have their full time to run.
        const std::vector<std::pair<TutorialStep, TutorialEvent>> road{
            {TutorialStep::arrival, TutorialEvent::arrived},
            {TutorialStep::click, TutorialEvent::clicked},
            {TutorialStep::tryFocus, TutorialEvent::startedOrClosed},
            {TutorialStep::swap, TutorialEvent::openedSwap},
            {TutorialStep::login, TutorialEvent::answeredLogin}};
        for (const auto& [from, event] : road) {
            if (step() == target) return;
            // The ASSERT macros need a function returning void, and on failure they leave only
            // this function, so the calling test carries on with its next line.
            ASSERT_EQ(step(), from);
            ASSERT_TRUE(tutorial.send(event));
        }
        // Comes into play only after all five events were sent, so the one target that can pass
        // here is done.
        ASSERT_EQ(step(), target);
    }
    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

/// A widget that records the keys that reach it.
class KeyRecorder final : public QWidget {
public:
    std::vector<int> keys;

protected:
    // Does not call the base class, so each key press that gets through is recorded, auto-repeats
    // included.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// Sends the show event directly instead of popping the menu up. It goes through the application,
// so event filters installed there see it just as they would for a real menu.
void showMenu(QMenu& menu) {
    QShowEvent show;
    QCoreApplication::sendEvent(&menu, &show);
}
void hideMenu(QMenu& menu) {
    QHideEvent hide;
    QCoreApplication::sendEvent(&menu, &hide);
}

} // namespace

TEST(OnboardingController, StartsOnlyUntilTheTutorialWasCompleted) {
    Rig rig;
    rig.tutorial.startIfNeeded();
    EXPECT_EQ(rig.step(), TutorialStep::arrival);
    EXPECT_TRUE(rig.cardShown());
    // Beginning cleans up first, then starts.
    EXPECT_EQ(rig.calls[0], "frame:none");
    EXPECT_EQ(rig.calls[1], "cleanup");
    EXPECT_EQ(rig.calls[2], "start");
    EXPECT_EQ(rig.tutorial.card()->sentence->text(), "Hi, I'm Zozed. I keep focus.");

    Rig done;
    // The flag has to be stored before startIfNeeded, which reads it to decide whether to begin.
    // With it set, neither a state nor a panel is created.
    done.defaults.setBool(SettingsPersistence::tutorialKey, true);
    done.tutorial.startIfNeeded();
    EXPECT_FALSE(done.tutorial.state());
    EXPECT_FALSE(done.tutorial.panel());
    // Replaying from the settings begins all the same.
    done.tutorial.begin(false);
    EXPECT_EQ(done.step(), TutorialStep::arrival);
}

// Two deadlines run from begin: the landing frames are reset at 0.4 s and the step changes at 2 s.
// The advances add up to 0.39, 0.41, 1.99 and 2.01 s, one check on either side of each deadline.
TEST(OnboardingController, ArrivalLandsInFramesThenMovesToClickAfterTwoSeconds) {
    Rig rig;
    rig.tutorial.begin(false);
    EXPECT_EQ(rig.count("frame:0"), 1);
    rig.calls.clear();
    rig.scheduler.advance(0.39);
    EXPECT_TRUE(rig.calls.empty());
    rig.scheduler.advance(0.02);
    EXPECT_EQ(rig.calls, std::vector<std::string>{"frame:none"});
    rig.scheduler.advance(1.58);
    EXPECT_EQ(rig.step(), TutorialStep::arrival);
    rig.scheduler.advance(0.02);
    EXPECT_EQ(rig.step(), TutorialStep::click);
    EXPECT_TRUE(rig.cardShown());
    EXPECT_EQ(rig.tutorial.card()->sentence->text(), "Click me.");
    EXPECT_TRUE(rig.tutorial.card()->dot);
}

TEST(OnboardingController, LandingPhasesArePassedOnOnceEachInOrder) {
    Rig rig;
    rig.tutorial.begin(false);
    // Frame 0 was already reported by begin, so the 0 here must add nothing. The first 2 comes
    // before 1, yet the log must still read 0, 1, 2 with each frame once.
    for (int phase : {0, 2, 1, 2})
        rig.tutorial.model().onLanding(phase);
    std::vector<std::string> frames;
    for (const auto& call : rig.calls)
        if (call.rfind("frame:", 0) == 0 && call != "frame:none") frames.push_back(call);
    EXPECT_EQ(frames, (std::vector<std::string>{"frame:0", "frame:1", "frame:2"}));
    // After the reset at 0.4 s, phases reported again change nothing.
    rig.scheduler.advance(0.5);
    rig.calls.clear();
    rig.tutorial.model().onLanding(2);
    EXPECT_TRUE(rig.calls.empty());
}

TEST(OnboardingController, ReducedMotionForwardsNoFramesAndKeepsTheDotStill) {
    Rig rig;
    rig.reduced = true;
    rig.tutorial.begin(false);
    EXPECT_EQ(rig.count("frame:0"), 0);
    // The one follow-up left is the move to the click step, which the advance by 2.0 below
    // triggers. With reduced motion no landing work is waiting beside it.
    EXPECT_EQ(rig.tutorial.pendingFollowUps(), 1u);
    rig.tutorial.model().onLanding(2);
    EXPECT_EQ(rig.count("frame:2"), 0);
    rig.scheduler.advance(2.0);
    ASSERT_EQ(rig.step(), TutorialStep::click);
    // Covers three nudge periods. One follow-up is still scheduled after each, so the repetition
    // neither stops nor piles up while the dot stays at 0.
    for (int i = 0; i < 3; ++i) {
        rig.scheduler.advance(3.0);
        EXPECT_EQ(rig.tutorial.model().dotOffset, 0);
        EXPECT_EQ(rig.tutorial.pendingFollowUps(), 1u);
    }
}

TEST(OnboardingController, TheClickStepNudgesItsDotEveryThreeSeconds) {
    Rig rig;
    rig.tutorial.begin(false);
    rig.reach(TutorialStep::click);
    auto& model = rig.tutorial.model();
    rig.scheduler.advance(2.99);
    EXPECT_EQ(model.dotOffset, 0);
    rig.scheduler.advance(0.02);
    EXPECT_EQ(model.dotOffset, 2);
    EXPECT_EQ(rig.tutorial.card()->dotTarget(), 2);
    rig.scheduler.advance(0.2);
    EXPECT_EQ(model.dotOffset, 0);
    // The total is now 6.01 s since the step began. The second nudge is therefore due three
    // seconds after the first one started, not three seconds after the dot went back at about 3.2
    // s.
    rig.scheduler.advance(2.8);
    EXPECT_EQ(model.dotOffset, 2);
    // Once the step moves on, the repetition ends.
    rig.tutorial.send(TutorialEvent::clicked);
    // Long enough for three more nudges, had the old repetition survived the step change.
    rig.scheduler.advance(10);
    EXPECT_EQ(rig.tutorial.model().dotOffset, 0);
}

TEST(OnboardingController, DoneFadesAfterTwoSecondsAndEndsAfterTheFade) {
    for (const bool reduced : {false, true}) {
        Rig rig;
        rig.reduced = reduced;
        rig.tutorial.begin(false);
        rig.reach(TutorialStep::done);
        EXPECT_EQ(rig.tutorial.card()->sentence->text(), "That's it. Back to work.");
        rig.scheduler.advance(1.99);
        EXPECT_TRUE(rig.tutorial.model().visible);
        rig.scheduler.advance(0.02);
        EXPECT_FALSE(rig.tutorial.model().visible);
        // Reduced motion fades without blurring.
        EXPECT_EQ(rig.tutorial.model().blur, reduced ? 0 : 4);
        rig.scheduler.advance(reduced ? 0.17 : 0.27);
        EXPECT_EQ(rig.step(), TutorialStep::done);
        EXPECT_FALSE(rig.completed());
        rig.scheduler.advance(0.02);
        EXPECT_FALSE(rig.tutorial.state());
        EXPECT_TRUE(rig.completed());
        EXPECT_EQ(rig.calls.back(), "cleanup");
        EXPECT_FALSE(rig.tutorial.panel());
    }
}

TEST(OnboardingController, HidingDuringDoneCancelsTheEndAndShowingStartsItAfresh) {
    Rig rig;
    rig.tutorial.begin(false);
    rig.reach(TutorialStep::done);
    rig.scheduler.advance(1.5);
    // Suspending and pausing are separate calls: the pause hides the card and cancels its
    // follow-ups, while the suspended flag keeps a later showStep from bringing the card back.
    rig.tutorial.setSuspended(true);
    rig.tutorial.pausePresentation();
    EXPECT_FALSE(rig.cardShown());
    EXPECT_EQ(rig.tutorial.pendingFollowUps(), 0u);
    // Escape stays the tutorial's while the characters are away.
    EXPECT_TRUE(rig.hotKeys.holds(escapeKey, 0));
    rig.scheduler.advance(10);
    EXPECT_EQ(rig.step(), TutorialStep::done);
    // A step shown while suspended stays hidden.
    rig.tutorial.showStep();
    EXPECT_FALSE(rig.cardShown());

    rig.tutorial.setSuspended(false);
    rig.tutorial.showStep();
    EXPECT_TRUE(rig.cardShown());
    EXPECT_TRUE(rig.hotKeys.holds(escapeKey, 0));
    // The 1.5 s spent at this step before hiding do not count. If they did, the fade would begin
    // after 0.5 s and the card would no longer be visible at 1.99 s.
    rig.scheduler.advance(1.99);
    EXPECT_TRUE(rig.tutorial.model().visible);
    rig.scheduler.advance(0.32);
    EXPECT_FALSE(rig.tutorial.state());
    EXPECT_TRUE(rig.completed());
}

TEST(OnboardingController, ClicksAreTakenOnlyAtTheClickStepWhichHandsOverToTheQuickActions) {
    Rig rig;
    rig.tutorial.begin(false);
    // An event that does not fit the step returns false and changes nothing, so the caller can
    // tell that the click was not the tutorial's.
    EXPECT_FALSE(rig.tutorial.send(TutorialEvent::clicked));
    EXPECT_EQ(rig.step(), TutorialStep::arrival);
    rig.scheduler.advance(2.0);
    EXPECT_TRUE(rig.tutorial.send(TutorialEvent::clicked));
    EXPECT_EQ(rig.step(), TutorialStep::tryFocus);
    EXPECT_EQ(rig.calls.back(), "showActions");
    EXPECT_FALSE(rig.cardShown());
    // The quick actions stand in for the card; Escape is still the tutorial's across the desktop.
    EXPECT_TRUE(rig.hotKeys.holds(escapeKey, 0));
    EXPECT_TRUE(rig.tutorial.send(TutorialEvent::startedOrClosed));
    EXPECT_EQ(rig.step(), TutorialStep::swap);
    EXPECT_TRUE(rig.cardShown());
    EXPECT_TRUE(rig.hotKeys.holds(escapeKey, 0));
}

// The menu is never handed to the controller; it has to notice the show and hide events by itself.
// Unlike hiding the characters, an open menu also makes the tutorial give up the global Escape key
// and its key monitoring, so that Escape can close the menu.
TEST(OnboardingController, AnOpenMenuPausesTheTutorialWhichComesBackAtTheSameStep) {
    Rig rig;
    rig.tutorial.begin(false);
    rig.reach(TutorialStep::click);
    ASSERT_TRUE(rig.hotKeys.holds(escapeKey, 0));
    QMenu menu;
    showMenu(menu);
    EXPECT_TRUE(rig.tutorial.menuTracking());
    EXPECT_FALSE(rig.cardShown());
    EXPECT_EQ(rig.tutorial.pendingFollowUps(), 0u);
    EXPECT_FALSE(rig.hotKeys.holds(escapeKey, 0));
    EXPECT_FALSE(rig.tutorial.monitorsKeys());
    // Escape belongs to the menu meanwhile.
    EXPECT_FALSE(rig.tutorial.send(TutorialEvent::escape));
    // With the follow-ups cancelled, ten seconds pass without a nudge of the dot.
    rig.scheduler.advance(10);
    EXPECT_EQ(rig.step(), TutorialStep::click);
    EXPECT_EQ(rig.tutorial.model().dotOffset, 0);

    hideMenu(menu);
    // The step comes back on the next turn of the main queue, not inside the menu's closing.
    EXPECT_FALSE(rig.cardShown());
    rig.scheduler.runPosted();
    EXPECT_TRUE(rig.cardShown());
    EXPECT_TRUE(rig.hotKeys.holds(escapeKey, 0));
    EXPECT_TRUE(rig.tutorial.monitorsKeys());
    // The nudge period starts afresh when the step is shown again; the ten seconds behind the menu
    // do not shorten it.
    rig.scheduler.advance(3.01);
    EXPECT_EQ(rig.tutorial.model().dotOffset, 2);
    EXPECT_TRUE(rig.tutorial.send(TutorialEvent::escape));
    EXPECT_TRUE(rig.completed());
}

TEST(OnboardingController, OpeningTheSwapMenuAdvancesAtOnceButShowsTheNextStepOnlyAfterTheMenu) {
    Rig rig;
    rig.tutorial.begin(false);
    rig.reach(TutorialStep::swap);
    // Tells the controller about a menu by a direct call, in place of the show and hide events
    // used in the previous test.
    rig.tutorial.setDelegatedMenuTracking(true);
    EXPECT_FALSE(rig.cardShown());
    // The step changes while the menu is open, but the card waits. State and presentation are
    // separate here, so login is current before it can be seen.
    EXPECT_TRUE(rig.tutorial.send(TutorialEvent::openedSwap));
    EXPECT_EQ(rig.step(), TutorialStep::login);
    EXPECT_FALSE(rig.cardShown());
    // Skip still works with a menu open.
    rig.tutorial.setDelegatedMenuTracking(false);
    rig.scheduler.runPosted();
    EXPECT_TRUE(rig.cardShown());
    EXPECT_EQ(rig.tutorial.card()->sentence->text().toStdString(), text(TutorialStep::login));
    ASSERT_EQ(rig.tutorial.card()->answers.size(), 2u);
    EXPECT_EQ(rig.tutorial.card()->answers[0]->text(), "Yes");
    rig.tutorial.setDelegatedMenuTracking(true);
    EXPECT_TRUE(rig.tutorial.send(TutorialEvent::skip));
    EXPECT_FALSE(rig.tutorial.state());
    EXPECT_TRUE(rig.completed());
    rig.tutorial.setDelegatedMenuTracking(false);
}

TEST(OnboardingController, EscapeOnThePanelEndsTheTutorial) {
    Rig rig;
    rig.tutorial.begin(false);
    // Stops the test before the call below if the panel was given no handler.
    ASSERT_TRUE(rig.tutorial.panel()->onEscape);
    rig.tutorial.panel()->onEscape();
    EXPECT_FALSE(rig.tutorial.state());
    EXPECT_TRUE(rig.completed());
}

TEST(OnboardingController, TheCardsExitCommandEndsTheTutorial) {
    Rig rig;
    rig.tutorial.begin(false);
    rig.reach(TutorialStep::click);
    // The card calls this for Escape while it has the keyboard (its key handling is tested with the card).
    ASSERT_TRUE(rig.tutorial.model().onEscape);
    rig.tutorial.model().onEscape();
    EXPECT_FALSE(rig.tutorial.state());
    EXPECT_TRUE(rig.completed());
}

// The key goes to an unrelated widget, so the controller can only catch it application-wide. The
// recorder shows which presses were passed on: two before the tutorial ends, none for the Escape
// that ends it, and a third afterwards.
TEST(OnboardingController, EscapeAnywhereInTheApplicationEndsTheTutorialButNotItsRepeats) {
    Rig rig;
    rig.tutorial.begin(false);
    KeyRecorder field;
    const auto press = [&](int key, bool repeat) {
        // The last argument marks the press as an auto-repeat, which is how a key still held from
        // earlier is told apart from a new press.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(&field, &event);
    };
    // A held key's repeats and every other key pass on untouched.
    press(Qt::Key_Escape, true);
    press(Qt::Key_A, false);
    EXPECT_TRUE(rig.tutorial.state());
    EXPECT_EQ(field.keys, (std::vector<int>{Qt::Key_Escape, Qt::Key_A}));

    press(Qt::Key_Escape, false);
    EXPECT_FALSE(rig.tutorial.state());
    EXPECT_TRUE(rig.completed());
    // The tutorial took that Escape; once it has ended, Escape is the application's again.
    EXPECT_EQ(field.keys.size(), 2u);
    EXPECT_FALSE(rig.tutorial.monitorsKeys());
    press(Qt::Key_Escape, false);
    EXPECT_EQ(field.keys.size(), 3u);
}

TEST(OnboardingController, TheGlobalEscapeEndsTheTutorialAndIsReleasedWithIt) {
    Rig rig;
    rig.tutorial.begin(false);
    EXPECT_TRUE(rig.hotKeys.holds(escapeKey, 0));
    EXPECT_EQ(rig.hotKeys.active.front().identity, OnboardingController::escapeIdentity);
    // Another signature is not the tutorial's.
    EXPECT_FALSE(rig.tutorial.hotKeyPressed(HotKeyIdentity{fourCharacterCode("ZUVU"), 1}));
    EXPECT_TRUE(rig.tutorial.state());
    // Unlike the direct call above, this goes through the fake registration and the handler set in
    // Rig.
    EXPECT_TRUE(rig.hotKeys.press(escapeKey, 0));
    EXPECT_FALSE(rig.tutorial.state());
    EXPECT_TRUE(rig.completed());
    EXPECT_TRUE(rig.hotKeys.active.empty());
}

TEST(OnboardingController, TheGlobalEscapeEndsTheTutorialWhileNoCardShows) {
    // The try-focus step, whose quick actions stand in for the card, and the characters hidden at a card's step
    // or at the try-focus step: Escape pressed in another program still ends the tutorial.
    struct Case {
        const char* name;
        TutorialStep step;
        bool hidden;
    };
    for (const Case item : {Case{"try focus", TutorialStep::tryFocus, false}, Case{"hidden", TutorialStep::swap, true},
                            Case{"hidden at try focus", TutorialStep::tryFocus, true}}) {
        SCOPED_TRACE(item.name);
        Rig rig;
        rig.tutorial.begin(false);
        rig.reach(item.step);
        if (item.hidden) {
            rig.tutorial.setSuspended(true);
            rig.tutorial.pausePresentation();
            // Showing the step again while the characters are away keeps it hidden and the key held.
            rig.tutorial.showStep();
        }
        EXPECT_FALSE(rig.cardShown());
        EXPECT_TRUE(rig.tutorial.holdsEscape());
        EXPECT_TRUE(rig.hotKeys.press(escapeKey, 0));
        EXPECT_FALSE(rig.tutorial.state());
        EXPECT_TRUE(rig.completed());
        // The first Escape gives the key back.
        EXPECT_TRUE(rig.hotKeys.active.empty());
        // Nobody holds the key any more, so the same press now finds no taker.
        EXPECT_FALSE(rig.hotKeys.press(escapeKey, 0));
    }
}

TEST(OnboardingController, ARefusedGlobalEscapeLeavesTheOtherWays) {
    Rig rig;
    // The refusal has to be in place before begin, because that is when the tutorial asks for the
    // key.
    rig.hotKeys.refused.insert({escapeKey, 0});
    rig.tutorial.begin(false);
    EXPECT_TRUE(rig.cardShown());
    EXPECT_FALSE(rig.tutorial.holdsEscape());
    // Without the global key, Escape is still caught inside the application and on the panel, so
    // the tutorial can be left.
    EXPECT_TRUE(rig.tutorial.monitorsKeys());
    rig.tutorial.panel()->onEscape();
    EXPECT_TRUE(rig.completed());
}

TEST(OnboardingController, ALoginErrorKeepsTheLoginStepAndShowsUnderTheButtons) {
    Rig rig;
    std::vector<bool> answers;
    // The answer callback returns an error text on failure and nothing on success. Here the first
    // answer fails and the second succeeds.
    rig.tutorial.onLogin = [&](bool answer) -> std::optional<std::string> {
        answers.push_back(answer);
        if (answers.size() == 1) return std::string("<b>Launch at login</b> could not be turned on.");
        return std::nullopt;
    };
    rig.tutorial.begin(false);
    rig.reach(TutorialStep::login);
    rig.tutorial.model().onLogin(true);
    EXPECT_EQ(rig.step(), TutorialStep::login);
    ASSERT_TRUE(rig.tutorial.card()->error);
    // The message contains markup on purpose. The label shows it literally as plain text, but Qt
    // may treat a tool tip as rich text, so there the angle brackets must be escaped.
    EXPECT_EQ(rig.tutorial.card()->error->textFormat(), Qt::PlainText);
    EXPECT_EQ(rig.tutorial.card()->error->toolTip().toStdString(),
              "&lt;b&gt;Launch at login&lt;/b&gt; could not be turned on.");
    // Shows that the failed answer did not post a move to the next step either.
    rig.scheduler.runPosted();
    EXPECT_EQ(rig.step(), TutorialStep::login);

    rig.tutorial.model().onLogin(false);
    // A successful answer moves on only with the next posted turn, so the step is still login
    // until runPosted.
    EXPECT_EQ(rig.step(), TutorialStep::login);
    rig.scheduler.runPosted();
    EXPECT_EQ(rig.step(), TutorialStep::done);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST(OnboardingController, TheCardStandsBesideTheCharacterInItsPalette) {
    Rig rig;
    rig.tutorial.begin(false);
    const Rect frame = rig.tutorial.panel()->frame();
    const QSize size = rig.tutorial.card()->fittingSize();
    // The panel takes the size the card asks for, without margins of its own.
    EXPECT_EQ(frame.width(), size.width());
    EXPECT_EQ(frame.height(), size.height());
    // Left of the art by preference, its pointer on its right side.
    EXPECT_LE(frame.maxX(), 600);
    EXPECT_FALSE(rig.tutorial.model().pointerOnLeft);
    EXPECT_EQ(rig.tutorial.model().palette, DialoguePalette::vida);
    EXPECT_EQ(rig.tutorial.card()->frame->palette, DialoguePalette::vida);
}

TEST(OnboardingController, BeginningAgainStartsFromArrivalWithANewPanel) {
    Rig rig;
    rig.tutorial.begin(false);
    rig.reach(TutorialStep::done);
    // Kept only to compare addresses; the old panel must not be used after begin runs again.
    const TutorialPanel* first = rig.tutorial.panel();
    rig.tutorial.begin(false);
    EXPECT_EQ(rig.step(), TutorialStep::arrival);
    EXPECT_NE(rig.tutorial.panel(), first);
    // Each begin cleans up first, so two begins give two cleanups. The key count below checks that
    // the first run's Escape was released and not held twice.
    EXPECT_EQ(rig.count("cleanup"), 2);
    rig.scheduler.advance(1.99);
    EXPECT_EQ(rig.step(), TutorialStep::arrival);
    EXPECT_FALSE(rig.completed());
    EXPECT_EQ(rig.hotKeys.active.size(), 1u);
}

TEST(OnboardingController, TheInstallOfferThatFailsSaysSoAndEndsAfterFourSeconds) {
    Rig rig;
    std::function<void(bool, const std::string&)> completion;
    int finished = 0;
    // Keeps the completion instead of calling it, which holds the offer in its moving phase until
    // the test decides how the move ends.
    rig.tutorial.onInstallMove = [&](std::function<void(bool, const std::string&)> done) {
        completion = std::move(done);
    };
    rig.tutorial.begin(true);
    rig.tutorial.onInstallFinished = [&] {
        // The prompt must already be gone when this runs, so that the receiver can start the
        // tutorial from inside the callback.
        EXPECT_FALSE(rig.tutorial.showsInstallPrompt());
        ++finished;
    };
    EXPECT_TRUE(rig.tutorial.showsInstallPrompt());
    // The offer uses the same card and panel but is not a tutorial step, so there is no state.
    EXPECT_FALSE(rig.tutorial.state());
    EXPECT_TRUE(rig.cardShown());
    auto* card = rig.tutorial.card();
    EXPECT_EQ(card->sentence->text(), "I live in Applications. Move me there?");
    EXPECT_FALSE(card->skip);
    EXPECT_FALSE(card->dot);
    // Other events are the application's.
    EXPECT_FALSE(rig.tutorial.send(TutorialEvent::clicked));

    rig.tutorial.model().onMove();
    ASSERT_TRUE(completion);
    EXPECT_FALSE(rig.tutorial.card()->answers[0]->isEnabled());
    // "Not now" and Escape while the move runs do nothing.
    rig.tutorial.model().onDeferInstall();
    // A running move cannot be called off, so Escape is refused and the phase stays moving.
    EXPECT_FALSE(rig.tutorial.send(TutorialEvent::escape));
    EXPECT_EQ(rig.tutorial.model().installation->phase(), InstallPromptState::Phase::moving);

    completion(false, "Not enough free space there for me.");
    EXPECT_EQ(rig.tutorial.card()->sentence->text(), "Not enough free space there for me.");
    ASSERT_EQ(rig.tutorial.card()->answers.size(), 1u);
    EXPECT_EQ(rig.tutorial.card()->answers[0]->text(), "OK");
    rig.scheduler.advance(3.99);
    EXPECT_EQ(finished, 0);
    rig.scheduler.advance(0.02);
    // The end of the offer is reported through posted work, so advancing the clock past four
    // seconds is not enough by itself.
    rig.scheduler.runPosted();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(rig.tutorial.panel());
    EXPECT_FALSE(rig.completed());
}

TEST(OnboardingController, EscapeFinishesTheInstallOfferWithoutRecordingTheTutorial) {
    Rig rig;
    int finished = 0;
    rig.tutorial.begin(true);
    rig.tutorial.onInstallFinished = [&] {
        ++finished;
        // Starts the tutorial from inside the callback. This works only because leaving the offer
        // did not set the completion flag.
        rig.tutorial.startIfNeeded();
    };
    EXPECT_TRUE(rig.hotKeys.press(escapeKey, 0));
    EXPECT_EQ(finished, 0);
    rig.scheduler.runPosted();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(rig.completed());
    EXPECT_EQ(rig.step(), TutorialStep::arrival);
    // One start comes from the offer and one from the tutorial that follows it.
    EXPECT_EQ(rig.count("start"), 2);
}

TEST(OnboardingController, AMoveWithNobodyToDoItFailsInsteadOfWaitingForever) {
    Rig rig;
    rig.tutorial.begin(true);
    // No onInstallMove is set in this test, so no completion could ever arrive; the phase must
    // turn to failure within this call.
    rig.tutorial.model().onMove();
    EXPECT_EQ(rig.tutorial.model().installation->phase(), InstallPromptState::Phase::failure);
}

// Only the tutorial's own endings, such as Escape, skip or the end of the fade, store the flag. A
// plain cleanup releases the key, the monitoring and the follow-ups, and leaves the tutorial to be
// offered again.
TEST(OnboardingController, CleaningUpForAnyOtherReasonRecordsNothing) {
    Rig rig;
    rig.tutorial.begin(false);
    rig.reach(TutorialStep::swap);
    rig.tutorial.cleanup();
    EXPECT_FALSE(rig.tutorial.state());
    EXPECT_FALSE(rig.completed());
    EXPECT_TRUE(rig.hotKeys.active.empty());
    EXPECT_FALSE(rig.tutorial.monitorsKeys());
    EXPECT_EQ(rig.tutorial.pendingFollowUps(), 0u);
}

TEST(OnboardingController, ReduceMotionTurningOnStillsTheDotAndPutsTheCharacterBack) {
    Rig rig;
    rig.tutorial.begin(false);
    rig.calls.clear();
    // Called while the landing is still running, so the character is in a landing frame that has
    // to be reset. The new value comes in as the argument; the rig's own flag stays false.
    rig.tutorial.reduceMotionChanged(true);
    EXPECT_TRUE(rig.tutorial.model().reducedMotion);
    EXPECT_EQ(rig.calls, std::vector<std::string>{"frame:none"});
}
