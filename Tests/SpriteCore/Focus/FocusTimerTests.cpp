/*
 * Drives the focus timer with made-up instants, so no test waits on a real clock. A timer runs a
 * phase towards a deadline, keeps only the time left while paused, and on completion offers the
 * phase that follows, which start or startNext then begins. Time passes only through the instants
 * handed in, so a phase whose deadline has gone by stays running until a call such as tick or
 * pause notices it. Other tests rebuild timers from stored fields, to reach states that ordinary
 * calls would not produce, and check how normalize, resume and tick cope with them.
 */
#include "Focus/FocusTimer.hpp"

#include <gtest/gtest.h>
#include <limits>

using namespace quillabode;

namespace {

// The tests write times as offsets in seconds from this instant; its own value plays no part in
// the results.
const Date timerStart{800000000};

// Keeps the usual 25, 5 and 15 minute lengths and varies only the long-rest interval and the
// automatic flag. The values go through clamped, so an interval of 0 reaches the timer as 1.
TimerSettings settingsEvery(std::int64_t every, bool automatic = true) {
    return TimerSettings::clamped(25, 5, 15, every, automatic);
}

} // namespace

TEST(FocusTimer, NewTimerIsIdleFocusAtFullLength) {
    const FocusTimer timer;
    EXPECT_EQ(timer.status(), TimerStatus::idle);
    EXPECT_EQ(timer.phase(), TimerPhase::focus);
    // 25 minutes times 60 gives 1500 seconds; an idle timer reports the full phase as time left.
    EXPECT_EQ(timer.remainingSeconds(), 1500);
    EXPECT_EQ(timer.phaseDuration(), 1500);
    EXPECT_EQ(timer.completedFocusSessions(), 0);
    EXPECT_FALSE(timer.deadline());
}

// The bounds are 1 to 120 minutes for focus and for the long break, 1 to 60 for the short break,
// and 1 to 12 for the interval. Values outside move to the nearest bound instead of being
// rejected.
TEST(FocusTimer, SettingsClampToTheirBounds) {
    struct Case {
        std::int64_t focus, shortBreak, longBreak, every;
        TimerSettings expected;
    };
    // In the first row 0 rises to 1, while 100, 500 and 50 fall to 60, 120 and 12. The last row
    // feeds the smallest 64-bit integer, and also 61 and 121, which lie just one past their upper
    // bounds.
    const Case cases[] = {
        {0, 100, 500, 50, {1, 60, 120, 12, true}},
        {25, 5, 15, -5, {25, 5, 15, 1, true}},
        {121, 0, 0, 13, {120, 1, 1, 12, true}},
        {std::numeric_limits<std::int64_t>::min(), 61, 121, 0, {1, 60, 120, 1, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimerSettings::clamped(c.focus, c.shortBreak, c.longBreak, c.every, true), c.expected);
        // Brace initialisation stores the numbers unclamped, so sanitized has to arrive at the
        // same result as clamped does from separate arguments.
        EXPECT_EQ((TimerSettings{c.focus, c.shortBreak, c.longBreak, c.every, true}).sanitized(), c.expected);
    }
    // duration clamps on its own, also on unclamped settings
    const TimerSettings raw{500, 500, -3, 4, true};
    // 500 minutes is cut to 120, and 120 times 60 is 7200 seconds. The -3 for the long break
    // becomes 1 minute, so 60 seconds.
    EXPECT_EQ(raw.duration(TimerPhase::focus), 7200);
    EXPECT_EQ(raw.duration(TimerPhase::shortBreak), 3600);
    EXPECT_EQ(raw.duration(TimerPhase::longBreak), 60);
}

TEST(FocusTimer, TransitionsThroughAFocusPhase) {
    // Each step applies an operation at an offset from t0 and checks the state after it.
    enum class Op { start, tick, pause, resume, startNext, reset };
    // One row of a scenario. The last three fields have defaults, so a row names them only when a
    // phase has completed or the phase is no longer focus.
    struct Step {
        Op op;
        double at;
        TimerStatus status;
        double remaining;
        bool result = false;
        std::int64_t completed = 0;
        TimerPhase phase = TimerPhase::focus;
    };
    // In the second scenario the pause at 600 leaves 1500 - 600 = 900 seconds. Resuming at 5000
    // puts the deadline at 5900, so the tick at 5899 still has 1 second left and the tick at 5900
    // completes. The 4400 seconds spent paused cost nothing.
    const std::vector<std::vector<Step>> scenarios = {
        // start, tick short of the end, tick at the end, tick again
        {{Op::start, 0, TimerStatus::running, 1500},
         {Op::tick, 1499, TimerStatus::running, 1},
         {Op::tick, 1500, TimerStatus::completed, 0, true, 1},
         {Op::tick, 1600, TimerStatus::completed, 0, false, 1}},
        // pause keeps the time left; resume runs it from the new instant
        {{Op::start, 0, TimerStatus::running, 1500},
         {Op::pause, 600, TimerStatus::paused, 900},
         {Op::resume, 5000, TimerStatus::running, 900},
         {Op::tick, 5899, TimerStatus::running, 1},
         {Op::tick, 5900, TimerStatus::completed, 0, true, 1}},
        // pause after the deadline completes instead
        {{Op::start, 0, TimerStatus::running, 1500}, {Op::pause, 1700, TimerStatus::completed, 0, false, 1}},
        // startNext only from completed; the rest is short; after a rest comes focus
        {{Op::startNext, 0, TimerStatus::idle, 1500},
         {Op::start, 0, TimerStatus::running, 1500},
         {Op::tick, 1500, TimerStatus::completed, 0, true, 1},
         {Op::startNext, 1500, TimerStatus::running, 300, false, 1, TimerPhase::shortBreak},
         {Op::tick, 1800, TimerStatus::completed, 0, true, 1, TimerPhase::shortBreak},
         {Op::start, 1800, TimerStatus::running, 1500, false, 1, TimerPhase::focus}},
        // reset keeps the count
        {{Op::start, 0, TimerStatus::running, 1500},
         {Op::tick, 2000, TimerStatus::completed, 0, true, 1},
         {Op::reset, 2000, TimerStatus::idle, 1500, false, 1}},
    };
    for (size_t s = 0; s < scenarios.size(); ++s) {
        // A fresh timer for each scenario, because the steps inside one build on each other and
        // the completed count would carry over.
        FocusTimer timer;
        for (size_t i = 0; i < scenarios[s].size(); ++i) {
            const Step& step = scenarios[s][i];
            const Date at = timerStart + step.at;
            // Only tick's answer is recorded. For the other operations this stays false, also when
            // a late pause completes the phase.
            bool result = false;
            switch (step.op) {
            case Op::start: timer.start(at); break;
            case Op::tick: result = timer.tick(at); break;
            case Op::pause: timer.pause(at); break;
            case Op::resume: timer.resume(at); break;
            case Op::startNext: timer.startNext(at); break;
            case Op::reset: timer.reset(); break;
            }
            // Names the scenario and the step in a failure message, since the same expectations
            // run for each table row.
            SCOPED_TRACE(::testing::Message() << "scenario " << s << " step " << i);
            EXPECT_EQ(timer.status(), step.status);
            // Asked at the step's own instant, because the time left in a running phase depends on
            // the moment of asking.
            EXPECT_DOUBLE_EQ(timer.timeRemaining(at), step.remaining);
            EXPECT_EQ(result, step.result);
            EXPECT_EQ(timer.completedFocusSessions(), step.completed);
            EXPECT_EQ(timer.phase(), step.phase);
            // The rule behind the table: a deadline exists exactly while the timer is running,
            // whatever operation came before.
            EXPECT_EQ(timer.deadline().has_value(), timer.status() == TimerStatus::running);
        }
    }
}

// A pause turns the deadline into a plain number of seconds, and resume builds a new deadline from
// it. Here 900 seconds are left, so resuming at 10000 gives 10900, not the old 1500.
TEST(FocusTimer, PausedDeadlineIsRemovedAndResumeSetsItAhead) {
    FocusTimer timer;
    timer.start(timerStart);
    timer.pause(timerStart + 600);
    EXPECT_EQ(timer.remainingSeconds(), 900);
    EXPECT_FALSE(timer.deadline());
    timer.resume(timerStart + 10000);
    // Stops the test here if there is no deadline, since the next line dereferences the optional.
    ASSERT_TRUE(timer.deadline());
    EXPECT_EQ(*timer.deadline(), timerStart + 10900);
}

// A paused phase without usable time left cannot run again, so continuing it completes it at once,
// with the same counting as a normal end.
TEST(FocusTimer, ResumeWithNothingLeftCompletes) {
    // After the status come the seconds left, the completed count, the deadline and the phase
    // length. With 0 seconds left, resume completes the focus phase and the count goes from 3 to
    // 4.
    auto timer =
        FocusTimer::fromStoredFields(TimerSettings{}, TimerPhase::focus, TimerStatus::paused, 0, 3, std::nullopt, 1500);
    timer.resume(timerStart);
    EXPECT_EQ(timer.status(), TimerStatus::completed);
    EXPECT_EQ(timer.completedFocusSessions(), 4);

    // NaN compares false with everything, so a plain "none left" test would let it through. It has
    // to count as nothing left here, whereas normalize, which is not called in this test, replaces
    // it with the phase length.
    auto nan = FocusTimer::fromStoredFields(TimerSettings{}, TimerPhase::shortBreak, TimerStatus::paused,
                                            std::numeric_limits<double>::quiet_NaN(), 3, std::nullopt, 300);
    // start on a paused timer continues the paused phase. The phase is a rest, so completing it
    // leaves the count at 3.
    nan.start(timerStart);
    EXPECT_EQ(nan.status(), TimerStatus::completed);
    EXPECT_EQ(nan.completedFocusSessions(), 3);
}

// The rest after a focus phase is long when the completed count is a multiple of the interval.
// With 4, the fourth and eighth of the eight focus phases lead to a long rest.
TEST(FocusTimer, LongRestsFollowEveryNthFocusPhase) {
    auto sequence = [](std::int64_t every) {
        FocusTimer timer(settingsEvery(every, false));
        std::string rests;
        Date at = timerStart;
        for (int i = 0; i < 8; ++i) {
            timer.start(at); // focus
            // 7200 seconds is the longest phase the settings allow, so the tick that follows
            // completes whichever phase is running.
            at = at + 7200;
            timer.tick(at);
            // Read between the tick and the next start, as a pending phase exists only while the
            // timer is completed.
            rests += timer.pendingPhase() == TimerPhase::longBreak ? 'L' : 'S';
            timer.start(at); // rest
            at = at + 7200;
            timer.tick(at);
        }
        return rests;
    };
    EXPECT_EQ(sequence(4), "SSSLSSSL");
    // An interval of 0 is clamped to 1, so it behaves like the next case; unclamped it could not
    // serve as a divisor.
    EXPECT_EQ(sequence(0), "LLLLLLLL");
    EXPECT_EQ(sequence(1), "LLLLLLLL");
    EXPECT_EQ(sequence(3), "SSLSSLSS");
}

// An idle or running timer answers with an empty optional. Only a completed phase has a successor
// to offer.
TEST(FocusTimer, PendingPhaseOnlyWhenCompleted) {
    FocusTimer timer;
    EXPECT_FALSE(timer.pendingPhase());
    timer.start(timerStart);
    EXPECT_FALSE(timer.pendingPhase());
    timer.tick(timerStart + 1500);
    EXPECT_EQ(timer.pendingPhase(), TimerPhase::shortBreak);
}

TEST(FocusTimer, ResetOnCompletedLongBreakKeepsCount) {
    // With an interval of 1 the first focus phase already leads to a long break, which keeps the
    // setup to a single cycle.
    FocusTimer timer(settingsEvery(1, false));
    timer.start(timerStart);
    timer.tick(timerStart + 1500);
    timer.startNext(timerStart + 1500);
    ASSERT_EQ(timer.phase(), TimerPhase::longBreak);
    // The long break began at 1500 and lasts 15 minutes, or 900 seconds.
    timer.tick(timerStart + 1500 + 900);
    ASSERT_EQ(timer.status(), TimerStatus::completed);
    timer.reset();
    EXPECT_EQ(timer.status(), TimerStatus::idle);
    EXPECT_EQ(timer.phase(), TimerPhase::focus);
    EXPECT_EQ(timer.remainingSeconds(), 1500);
    EXPECT_EQ(timer.completedFocusSessions(), 1);
}

// An idle timer takes the new length at once: 50 minutes gives 3000 seconds. A running phase keeps
// the length and deadline it began with, though the new settings are stored, clamped, for later
// phases.
TEST(FocusTimer, UpdateSettingsChangesOnlyAnIdlePhase) {
    FocusTimer idle;
    idle.updateSettings(TimerSettings{50, 5, 15, 4, true});
    EXPECT_EQ(idle.remainingSeconds(), 3000);
    EXPECT_EQ(idle.phaseDuration(), 3000);

    FocusTimer running;
    running.start(timerStart);
    running.updateSettings(TimerSettings{50, 0, 15, 4, true});
    EXPECT_EQ(running.settings().shortBreakMinutes, 1);
    EXPECT_EQ(running.phaseDuration(), 1500);
    EXPECT_EQ(*running.deadline(), timerStart + 1500);
}

// Stored fields may contradict each other, so normalize brings them back to a state the timer can
// hold at the given instant. Each row is one kind of damage and the state expected after the
// repair.
TEST(FocusTimer, NormalizeRepairsStoredValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        FocusTimer stored;
        TimerStatus status;
        double remaining;
        double phaseDuration;
        std::int64_t completed;
        std::optional<Date> deadline;
    };
    const TimerSettings defaults;
    // A count of 2 becomes 3 when the deadline passed unnoticed, but a phase stored as completed
    // is not counted again. A deadline further off than the phase allows is rebuilt from the 600
    // seconds stored as left. Time left is capped by the phase length, so 900 seconds in a 300
    // second break becomes 300.
    const Case cases[] = {
        {"deadline two hours past completes and counts",
         FocusTimer::fromStoredFields(defaults, TimerPhase::focus, TimerStatus::running, 600, 2, timerStart - 7200,
                                      1500),
         TimerStatus::completed, 0, 1500, 3, std::nullopt},
        {"running without deadline pauses",
         FocusTimer::fromStoredFields(defaults, TimerPhase::focus, TimerStatus::running, 600, 0, std::nullopt, 1500),
         TimerStatus::paused, 600, 1500, 0, std::nullopt},
        {"deadline a day ahead is pulled in",
         FocusTimer::fromStoredFields(defaults, TimerPhase::focus, TimerStatus::running, 600, 0, timerStart + 86400,
                                      1500),
         TimerStatus::running, 600, 1500, 0, timerStart + 600},
        {"infinite deadline is removed and pauses",
         FocusTimer::fromStoredFields(defaults, TimerPhase::focus, TimerStatus::running, 600, 0, Date{inf}, 1500),
         TimerStatus::paused, 600, 1500, 0, std::nullopt},
        {"phase length 0 is replaced",
         FocusTimer::fromStoredFields(defaults, TimerPhase::shortBreak, TimerStatus::paused, 900, 0, std::nullopt, 0),
         TimerStatus::paused, 300, 300, 0, std::nullopt},
        {"phase length 9000 is replaced",
         FocusTimer::fromStoredFields(defaults, TimerPhase::longBreak, TimerStatus::paused, 8000, 0, std::nullopt,
                                      9000),
         TimerStatus::paused, 900, 900, 0, std::nullopt},
        {"phase length NaN is replaced",
         FocusTimer::fromStoredFields(defaults, TimerPhase::focus, TimerStatus::paused, 100, 0, std::nullopt, nan),
         TimerStatus::paused, 100, 1500, 0, std::nullopt},
        {"NaN remaining becomes the phase length",
         FocusTimer::fromStoredFields(defaults, TimerPhase::focus, TimerStatus::paused, nan, 0, std::nullopt, 1500),
         TimerStatus::paused, 1500, 1500, 0, std::nullopt},
        {"negative count becomes 0, idle resets to focus",
         FocusTimer::fromStoredFields(TimerSettings{0, 5, 15, 4, true}, TimerPhase::longBreak, TimerStatus::idle, 5, -4,
                                      timerStart, 900),
         TimerStatus::idle, 60, 60, 0, std::nullopt},
        {"completed drops the deadline and the time left",
         FocusTimer::fromStoredFields(defaults, TimerPhase::focus, TimerStatus::completed, 50, 1, timerStart, 1500),
         TimerStatus::completed, 0, 1500, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // normalize changes the timer in place and the table is const, so the repair runs on a
        // copy.
        FocusTimer timer = c.stored;
        timer.normalize(timerStart);
        EXPECT_EQ(timer.status(), c.status);
        EXPECT_DOUBLE_EQ(timer.remainingSeconds(), c.remaining);
        EXPECT_DOUBLE_EQ(timer.phaseDuration(), c.phaseDuration);
        EXPECT_EQ(timer.completedFocusSessions(), c.completed);
        EXPECT_EQ(timer.deadline(), c.deadline);
    }
}

// The count stays at the largest 64-bit value, because adding one there would be signed overflow.
// The tick still reports the completion.
TEST(FocusTimer, CompletedCountSaturates) {
    auto timer = FocusTimer::fromStoredFields(TimerSettings{}, TimerPhase::focus, TimerStatus::running, 10,
                                              std::numeric_limits<std::int64_t>::max(), timerStart + 10, 1500);
    EXPECT_TRUE(timer.tick(timerStart + 20));
    EXPECT_EQ(timer.completedFocusSessions(), std::numeric_limits<std::int64_t>::max());
}

// If the clock is set back, the deadline can lie further away than the phase is long. Asked 5000
// seconds early, the plain difference would be 6500; it is capped at 1500, which keeps progress at
// 0 instead of below it.
TEST(FocusTimer, TimeRemainingBeforeThePhaseBeganIsCapped) {
    FocusTimer timer;
    timer.start(timerStart);
    EXPECT_EQ(timer.timeRemaining(timerStart - 5000), 1500);
    EXPECT_EQ(timer.progress(timerStart - 5000), 0);
    EXPECT_DOUBLE_EQ(timer.progress(timerStart + 750), 0.5);
    EXPECT_EQ(timer.progress(timerStart + 99999), 1);
}

// The strings have to convert back to the same phase. Matching is case-sensitive, and unknown text
// gives an empty optional rather than a default.
TEST(FocusTimer, RawValuesRoundTrip) {
    for (TimerPhase phase : allTimerPhases)
        EXPECT_EQ(timerPhaseFromString(toString(phase)), phase);
    EXPECT_FALSE(timerPhaseFromString("Focus"));
    EXPECT_EQ(title(TimerPhase::shortBreak), "Short break");
    EXPECT_EQ(timerStatusFromString("completed"), TimerStatus::completed);
    EXPECT_FALSE(timerStatusFromString("done"));
}
