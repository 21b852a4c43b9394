/*
 * Checks the tutorial in three layers: the step machine, the seconds its clock shows, and the
 * session that puts a demo timer in place of the user's. The step machine is run through the
 * combinations of step, event and flags and compared with a small reference model, made of a table
 * of moves plus the rules that a table can't hold. The session tests follow one order of calls:
 * begin sets the user's timer aside, the demo runs, and finish puts the timer back. Times are
 * offsets from a fixed date, so no result depends on the real clock.
 */
#include "Settings/TutorialPresentation.hpp"
#include "Settings/TutorialState.hpp"
#include "Settings/TutorialTimerSession.hpp"

#include <gtest/gtest.h>
#include <map>

using namespace quillabode;

namespace {

using Step = std::optional<TutorialStep>;
using E = TutorialEvent;
using S = TutorialStep;

/// The transition table as data: (step, event) -> next step, for the pairs that move. Every other
/// pair, apart from skip and escape, leaves the state unchanged and answers false.
const std::map<std::pair<TutorialStep, TutorialEvent>, Step> moves = {
    {{S::arrival, E::arrived}, S::click},         {{S::click, E::clicked}, S::tryFocus},
    {{S::tryFocus, E::startedOrClosed}, S::swap}, {{S::tuck, E::tucked}, S::login},
    {{S::login, E::answeredLogin}, S::done},      {{S::done, E::finished}, std::nullopt},
};

// Works out the answer that send should give, without touching a TutorialState. The order of the
// checks matters: an ended tutorial returns first, so even skip reports no change there, and skip
// and escape come before the table, so they end the tutorial from whichever step it is on.
Step expectedNext(Step step, TutorialEvent event, bool supportsTuck, bool menuTracking, bool& changes) {
    changes = false;
    if (!step) return step;
    // With a menu open, escape falls through to the table, which has no escape entry, so the step
    // stays.
    if (event == E::skip || (event == E::escape && !menuTracking)) {
        changes = true;
        return std::nullopt;
    }
    // This move depends on a flag, so it can't be a row of the table: from swap, openedSwap leads
    // to tuck with support and straight to login without it.
    if (*step == S::swap && event == E::openedSwap) {
        changes = true;
        return supportsTuck ? S::tuck : S::login;
    }
    const auto found = moves.find({*step, event});
    if (found == moves.end()) return step;
    // An empty result can still be a change: finished at done gives nullopt, which is why the
    // change is reported apart from the step.
    changes = true;
    return found->second;
}

} // namespace

TEST(TutorialState, EveryStepEventAndFlag) {
    // The empty step goes in as well, so a tutorial that has ended is tried with the events too.
    std::vector<Step> steps{std::nullopt};
    for (auto step : allTutorialSteps)
        steps.push_back(step);
    for (const Step& step : steps) {
        for (auto event : allTutorialEvents) {
            for (bool supportsTuck : {false, true}) {
                for (bool menuTracking : {false, true}) {
                    // send changes the state, so each combination starts from a fresh one.
                    TutorialState state(step, supportsTuck);
                    bool changes = false;
                    const Step next = expectedNext(step, event, supportsTuck, menuTracking, changes);
                    // Step 0 in the trace means no step; real steps are numbered from 1.
                    SCOPED_TRACE(::testing::Message()
                                 << "step " << (step ? static_cast<int>(*step) : 0) << " event "
                                 << static_cast<int>(event) << " tuck " << supportsTuck << " menu " << menuTracking);
                    EXPECT_EQ(state.send(event, menuTracking), changes);
                    EXPECT_EQ(state.step, next);
                    EXPECT_EQ(state.supportsTuck, supportsTuck);
                }
            }
        }
    }
}

TEST(TutorialState, NamedCases) {
    TutorialState swap(S::swap, true);
    EXPECT_TRUE(swap.send(E::skip, true)); // skip ignores open menus
    EXPECT_EQ(swap.step, std::nullopt);

    TutorialState login(S::login, false);
    EXPECT_FALSE(login.send(E::escape, true));
    EXPECT_EQ(login.step, S::login);
    EXPECT_TRUE(login.send(E::escape, false));
    EXPECT_EQ(login.step, std::nullopt);

    TutorialState arrival(true);
    EXPECT_EQ(arrival.step, S::arrival);
    EXPECT_FALSE(arrival.send(E::clicked, false)); // events never skip a step

    TutorialState noTuck(S::swap, false);
    EXPECT_TRUE(noTuck.send(E::openedSwap, false));
    EXPECT_EQ(noTuck.step, S::login);
    // Login was reached without passing tuck, so a late tucked event is refused.
    EXPECT_FALSE(noTuck.send(E::tucked, false));
}

TEST(TutorialState, Surfaces) {
    // The same step gives no surface or the actions depending on the argument, so the surface
    // can't be worked out from the step alone.
    EXPECT_EQ(TutorialState(S::tryFocus, false).surface(true), TutorialSurface::none);
    EXPECT_EQ(TutorialState(S::tryFocus, false).surface(false), TutorialSurface::actions);
    EXPECT_EQ(TutorialState(S::done, false).surface(false), TutorialSurface::dialogue);
    EXPECT_EQ(TutorialState(S::arrival, false).surface(false), TutorialSurface::dialogue);
    EXPECT_EQ(TutorialState(std::nullopt, false).surface(false), TutorialSurface::none);
}

TEST(TutorialStep, RawValuesAndTexts) {
    EXPECT_EQ(tutorialStepFromRaw(0), std::nullopt);
    EXPECT_EQ(tutorialStepFromRaw(8), std::nullopt);
    EXPECT_EQ(tutorialStepFromRaw(3), S::tryFocus);
    for (int raw = 1; raw <= 7; ++raw)
        EXPECT_EQ(static_cast<int>(*tutorialStepFromRaw(raw)), raw);
    EXPECT_EQ(text(S::arrival), "Hi, I'm Zozed. I keep focus.");
    EXPECT_EQ(text(S::tryFocus), "Start focus. I'll count down.");
    EXPECT_EQ(text(S::login), "Start with your computer?");
    EXPECT_EQ(text(S::done), "That's it. Back to work.");
}

TEST(TutorialPresentation, Timings) {
    EXPECT_EQ(TutorialPresentation::landingDuration, 0.4);
    EXPECT_EQ(TutorialPresentation::arrivalDuration, 2.0);
    EXPECT_EQ(TutorialPresentation::doneDuration, 2.0);
    EXPECT_EQ(TutorialPresentation::doneFadeDuration(true), 0.2);
    EXPECT_EQ(TutorialPresentation::doneFadeDuration(false), 0.3);
}

TEST(TutorialPresentation, DisplayedSeconds) {
    const Date t0{800000000};
    FocusTimer idle;
    idle.start(t0);
    idle.pause(t0 + 100); // 1400 s left, paused
    FocusTimer fresh;     // idle, 1500 s

    FocusTimer paused = idle;
    // The moment asked about is before the pause, yet 1400 comes back: a paused timer's time left
    // doesn't move with the clock.
    EXPECT_EQ(TutorialPresentation::displayedSeconds(S::click, paused, t0), 1400);

    // A fresh idle timer shows the full focus length at arrival and click, whatever it holds.
    TimerSettings settings;
    settings.focusMinutes = 25;
    FocusTimer idleFocus(settings);
    EXPECT_EQ(TutorialPresentation::displayedSeconds(S::click, idleFocus, t0), 1500);
    EXPECT_EQ(TutorialPresentation::displayedSeconds(S::arrival, fresh, t0), 1500);
    EXPECT_EQ(TutorialPresentation::displayedSeconds(S::swap, fresh, t0), fresh.remainingSeconds());

    FocusTimer running;
    running.start(t0);
    EXPECT_EQ(TutorialPresentation::displayedSeconds(S::tryFocus, running, t0 + 60), 1440);
    EXPECT_EQ(TutorialPresentation::displayedSeconds(std::nullopt, running, t0 + 60), 1440);
    // A deadline already passed shows 0; one further away than the phase is held to its length.
    EXPECT_EQ(TutorialPresentation::displayedSeconds(S::tryFocus, running, t0 + 5000), 0);
    // The deadline is t0 + 1500, so at t0 - 500 it is 2000 s away and is cut to 1500.
    EXPECT_EQ(TutorialPresentation::displayedSeconds(S::tryFocus, running, t0 - 500), 1500);
    // A running timer at arrival is not idle: it shows its time left.
    EXPECT_EQ(TutorialPresentation::displayedSeconds(S::arrival, running, t0 + 60), 1440);
}

TEST(TutorialPresentation, CompletedTimerAtClickShowsFullFocus) {
    const Date t0{800000000};
    FocusTimer timer;
    timer.start(t0);
    TimerSettings manual;
    // With automatic rests off, the tick one second past the 1500 s deadline leaves the timer
    // completed, which the two checks at the end need.
    manual.startRestsAutomatically = false;
    timer.updateSettings(manual);
    timer.tick(t0 + 1501);
    ASSERT_EQ(timer.status(), TimerStatus::completed);
    // Completed counts like idle at click and shows the full length; at login the timer's own 0
    // comes through.
    EXPECT_EQ(TutorialPresentation::displayedSeconds(S::click, timer, t0 + 1600), 1500);
    EXPECT_EQ(TutorialPresentation::displayedSeconds(S::login, timer, t0 + 1600), 0);
}

TEST(TutorialTimerSession, DemoSetsTheUserTimerAside) {
    const Date t0{800000000};
    FocusTimer user;
    user.start(t0);
    TutorialTimerSession session(user);
    EXPECT_FALSE(session.isDemo());
    EXPECT_EQ(session.returnState(), std::nullopt);
    EXPECT_EQ(session.persistentTimer(), user);

    EXPECT_TRUE(session.begin("vida", true));
    EXPECT_TRUE(session.isDemo());
    // The demo is a new timer with the user's settings, not a copy of the running one.
    EXPECT_EQ(session.timer, FocusTimer(user.settings()));
    EXPECT_EQ(session.returnState(), (TutorialReturnState{"vida", true}));

    // The demo timer runs and ticks; the persistent timer stays the user's.
    session.timer.start(t0 + 10);
    session.timer.tick(t0 + 20);
    EXPECT_EQ(session.persistentTimer(), user);

    // A second begin changes nothing and keeps the user's timer, not the demo's.
    const auto demo = session.timer;
    EXPECT_FALSE(session.begin("zozed", false));
    EXPECT_EQ(session.saved()->timer, user);
    EXPECT_EQ(session.timer, demo);

    // finish hands back the context given to the first begin, and puts the user's timer back in
    // session.timer.
    EXPECT_EQ(session.finish(), (TutorialReturnState{"vida", true}));
    EXPECT_EQ(session.timer, user);
    EXPECT_FALSE(session.isDemo());
}

TEST(TutorialTimerSession, TheUsersTimerReadLateTakesItsOwnPlaceAndNeverTheDemos) {
    const Date t0{800000000};
    const FocusTimer fallback;
    const FocusTimer theirs(TimerSettings{50, 10, 30, 4, false});
    // During a demo: the user's timer waits set aside, and the demo goes on counting its own length.
    TutorialTimerSession session(fallback);
    session.begin("zozed", true);
    session.timer.start(t0);
    const FocusTimer demo = session.timer;
    // During a demo the new timer replaces the saved one, while the saved context and the demo
    // stay as they are; finish then brings out this timer.
    session.setPersistentTimer(theirs);
    EXPECT_EQ(session.timer, demo);
    EXPECT_EQ(session.persistentTimer(), theirs);
    EXPECT_EQ(session.saved()->context, (TutorialReturnState{"zozed", true}));
    session.finish();
    EXPECT_EQ(session.timer, theirs);

    // Without a demo it is the timer shown.
    TutorialTimerSession plain(fallback);
    plain.setPersistentTimer(theirs);
    EXPECT_EQ(plain.timer, theirs);
    EXPECT_FALSE(plain.isDemo());
}

TEST(TutorialTimerSession, FinishWithoutDemoDoesNothing) {
    FocusTimer user;
    user.start(Date{800000000});
    TutorialTimerSession session(user);
    EXPECT_EQ(session.finish(), std::nullopt);
    EXPECT_EQ(session.timer, user);
}

TEST(TutorialTimerSession, SettingsReachBothTimers) {
    // Braces are needed here: with parentheses the line would declare a function.
    TutorialTimerSession session{FocusTimer()};
    session.begin("zozed", true);
    TimerSettings settings;
    settings.focusMinutes = 200; // clamped to 120 by the timer
    settings.shortBreakMinutes = 7;
    // Both timers need the change: if the saved one missed it, finish would bring the old settings
    // back.
    session.updateSettings(settings);
    EXPECT_EQ(session.timer.settings().focusMinutes, 120);
    EXPECT_EQ(session.saved()->timer.settings().focusMinutes, 120);
    EXPECT_EQ(session.saved()->timer.settings().shortBreakMinutes, 7);
    EXPECT_EQ(session.timer.remainingSeconds(), 7200); // an idle timer takes the new length

    // The demo begins from the clamped settings of the current timer.
    TutorialTimerSession other{FocusTimer(settings)};
    other.begin("zozed", false);
    EXPECT_EQ(other.timer.settings().focusMinutes, 120);
}
