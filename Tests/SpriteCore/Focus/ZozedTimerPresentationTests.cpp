/*
 * Checks what the timer window shows and does: the lamp, the texts and the main button for each
 * state, and the rules for moving on by itself. The presentation is worked out from phase, status
 * and an optional pause reason alone. The timer calls tested here build on the plain ones: they
 * also start the rest after a focus phase when the settings ask for it, but leave the start of the
 * next focus phase to the user. Instants are passed in, so no test waits.
 */
#include "Focus/ZozedTimerPresentation.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using Light = ZozedTimerPresentation::Light;

// Red means focus is running. Green means a running rest or a finished focus phase, and the
// remaining states are amber. Only a paused timer pulses.
TEST(ZozedTimerPresentation, EveryStateHasItsLook) {
    struct Row {
        TimerPhase phase;
        TimerStatus status;
        std::optional<ZozedPauseReason> reason;
        Light light;
        bool pulses;
        const char* statusTitle;
        const char* primaryTitle;
    };
    // An idle timer reads "Ready for focus" even if its phase is a long break. When a pause has a
    // reason, the reason replaces the phase in the status text, so a long break paused by sleep
    // reads "Paused while asleep".
    const Row rows[] = {
        {TimerPhase::focus, TimerStatus::idle, std::nullopt, Light::amber, false, "Ready for focus", "Start focus"},
        {TimerPhase::longBreak, TimerStatus::idle, std::nullopt, Light::amber, false, "Ready for focus", "Start focus"},
        {TimerPhase::focus, TimerStatus::running, std::nullopt, Light::red, false, "Focus", "Pause"},
        {TimerPhase::shortBreak, TimerStatus::running, std::nullopt, Light::green, false, "Short rest", "Pause"},
        {TimerPhase::longBreak, TimerStatus::running, std::nullopt, Light::green, false, "Long rest", "Pause"},
        {TimerPhase::focus, TimerStatus::paused, std::nullopt, Light::amber, true, "Focus paused", "Resume"},
        {TimerPhase::shortBreak, TimerStatus::paused, std::nullopt, Light::amber, true, "Short rest paused", "Resume"},
        {TimerPhase::longBreak, TimerStatus::paused, std::nullopt, Light::amber, true, "Long rest paused", "Resume"},
        {TimerPhase::longBreak, TimerStatus::paused, ZozedPauseReason::asleep, Light::amber, true,
         "Paused while asleep", "Resume"},
        {TimerPhase::focus, TimerStatus::paused, ZozedPauseReason::hidden, Light::amber, true, "Paused while hidden",
         "Resume"},
        {TimerPhase::focus, TimerStatus::completed, std::nullopt, Light::green, false, "Focus complete", "Start rest"},
        {TimerPhase::shortBreak, TimerStatus::completed, std::nullopt, Light::amber, false, "Short rest complete",
         "Start focus"},
        {TimerPhase::longBreak, TimerStatus::completed, std::nullopt, Light::amber, false, "Long rest complete",
         "Start focus"},
    };
    for (const Row& row : rows) {
        const ZozedTimerPresentation p(row.phase, row.status, row.reason);
        SCOPED_TRACE(row.statusTitle);
        EXPECT_EQ(p.light, row.light);
        EXPECT_EQ(p.pulses, row.pulses);
        EXPECT_EQ(p.statusTitle, row.statusTitle);
        EXPECT_EQ(p.primaryTitle, row.primaryTitle);
    }
}

TEST(ZozedTimerPresentation, LampColours) {
    EXPECT_EQ(ZozedTimerPresentation::color(Light::red), (ZozedTimerPresentation::Color{1.0, 0.31, 0.27}));
    EXPECT_EQ(ZozedTimerPresentation::color(Light::amber), (ZozedTimerPresentation::Color{1.0, 0.76, 0.25}));
    EXPECT_EQ(ZozedTimerPresentation::color(Light::green),
              (ZozedTimerPresentation::Color{47.0 / 255, 198.0 / 255, 160.0 / 255}));
    // Pins the number behind the name, so a light inserted before green makes this fail.
    EXPECT_EQ(static_cast<int>(Light::green), 2);
    EXPECT_EQ(title(ZozedPauseReason::hidden), "Paused while hidden");
    EXPECT_EQ(zozedPauseReasonFromString("asleep"), ZozedPauseReason::asleep);
}

namespace {

const Date shownFrom{800000000};

// Returns a timer whose focus phase has just been started, after the given number of full focus
// and rest cycles. The caller brings the phase to its end. With 3 cycles before it, this phase is
// the fourth, and completing it raises the count to 4.
FocusTimer finishedFocus(std::int64_t every, bool automatic, int focusPhasesBefore) {
    FocusTimer timer(TimerSettings::clamped(25, 5, 15, every, automatic));
    Date at = shownFrom;
    for (int i = 0; i < focusPhasesBefore; ++i) {
        timer.start(at);
        // 7200 seconds exceeds the 25, 5 and 15 minute lengths, so each tick completes its phase.
        at = at + 7200;
        timer.tick(at);
        // The plain tick stops at completed even with automatic rests on, so the rest has to be
        // started by hand.
        timer.startNext(at);
        at = at + 7200;
        timer.tick(at);
    }
    timer.start(at);
    return timer;
}

} // namespace

TEST(ZozedTimerPresentation, RestStartsByItselfAfterFocus) {
    FocusTimer timer = finishedFocus(4, true, 0);
    const Date end = shownFrom + 1500;
    EXPECT_TRUE(timer.tickForZozed(end));
    EXPECT_EQ(timer.status(), TimerStatus::running);
    EXPECT_EQ(timer.phase(), TimerPhase::shortBreak);
    // The rest begins at the instant of the tick: 1500 seconds for focus, then 300 for the short
    // break.
    EXPECT_EQ(*timer.deadline(), end + 300);
    EXPECT_EQ(zozedPresentation(timer).statusTitle, "Short rest");
    EXPECT_EQ(zozedPresentation(timer).light, Light::green);

    FocusTimer fourth = finishedFocus(4, true, 3);
    // Three cycles of two 7200 second steps put the start at 43200 and the deadline at 44700, so
    // an offset of a million seconds lies well past it.
    EXPECT_TRUE(fourth.tickForZozed(shownFrom + 1e6));
    EXPECT_EQ(zozedPresentation(fourth).statusTitle, "Long rest");

    // A rest ending never starts the next focus phase.
    EXPECT_TRUE(timer.tickForZozed(end + 300));
    EXPECT_EQ(timer.status(), TimerStatus::completed);
    EXPECT_EQ(zozedPresentation(timer).statusTitle, "Short rest complete");
}

// With the automatic flag off, the phase completes and is reported as before, but the timer waits
// for the user to start the rest.
TEST(ZozedTimerPresentation, WithoutAutomaticRestsFocusWaitsCompleted) {
    FocusTimer timer = finishedFocus(4, false, 0);
    EXPECT_TRUE(timer.tickForZozed(shownFrom + 1500));
    EXPECT_EQ(timer.status(), TimerStatus::completed);
    EXPECT_EQ(zozedPresentation(timer).statusTitle, "Focus complete");
    EXPECT_EQ(zozedPresentation(timer).light, Light::green);
}

// One button starts, pauses, resumes or moves on, depending on the status. It returns true only
// when the press completes a phase, which lets the caller tell that from an ordinary pause or
// start.
TEST(ZozedTimerPresentation, PrimaryActionByStatus) {
    FocusTimer timer;
    EXPECT_FALSE(timer.performZozedPrimaryAction(shownFrom));
    EXPECT_EQ(timer.status(), TimerStatus::running);
    EXPECT_FALSE(timer.performZozedPrimaryAction(shownFrom + 100));
    EXPECT_EQ(timer.status(), TimerStatus::paused);
    // Started at 0 and pressed at 100, so 1500 - 100 = 1400 seconds are left.
    EXPECT_EQ(timer.remainingSeconds(), 1400);
    EXPECT_FALSE(timer.performZozedPrimaryAction(shownFrom + 200));
    EXPECT_EQ(timer.status(), TimerStatus::running);
    // Time is up: the press completes the phase and the rest starts by itself.
    EXPECT_TRUE(timer.performZozedPrimaryAction(shownFrom + 5000));
    EXPECT_EQ(timer.phase(), TimerPhase::shortBreak);
    EXPECT_EQ(timer.status(), TimerStatus::running);

    auto empty =
        FocusTimer::fromStoredFields(TimerSettings{}, TimerPhase::focus, TimerStatus::paused, 0, 0, std::nullopt, 1500);
    // Resuming with no time left completes the focus phase, and the automatic rest follows in the
    // same press.
    EXPECT_TRUE(empty.performZozedPrimaryAction(shownFrom));
    EXPECT_EQ(empty.phase(), TimerPhase::shortBreak);

    FocusTimer completedRest = finishedFocus(4, false, 0);
    completedRest.tick(shownFrom + 1500);
    completedRest.startNext(shownFrom + 1500);
    completedRest.tick(shownFrom + 1800);
    // The rest ended at 1800, so this press starts a focus phase. It returns false because nothing
    // was completed by it.
    EXPECT_FALSE(completedRest.performZozedPrimaryAction(shownFrom + 1900));
    EXPECT_EQ(completedRest.phase(), TimerPhase::focus);
    EXPECT_EQ(completedRest.status(), TimerStatus::running);
}

// Time up to the relaunch counts, then the timer pauses: 1500 - 120 = 1380 seconds are left. If
// the deadline has already passed, the phase completes, but no rest starts even with automatic
// rests on.
TEST(ZozedTimerPresentation, RelaunchPausesWithoutStartingRests) {
    FocusTimer running;
    running.start(shownFrom);
    // Both cases work on copies, so each begins from the same running phase.
    FocusTimer relaunched = running;
    relaunched.prepareZozedForRelaunch(shownFrom + 120);
    EXPECT_EQ(relaunched.status(), TimerStatus::paused);
    EXPECT_EQ(relaunched.remainingSeconds(), 1380);

    FocusTimer late = running;
    late.prepareZozedForRelaunch(shownFrom + 1600);
    EXPECT_EQ(late.status(), TimerStatus::completed);
    EXPECT_EQ(late.phase(), TimerPhase::focus);
}
