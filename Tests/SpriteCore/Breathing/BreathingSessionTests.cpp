/*
 * Checks BreathingSession as a state machine that is handed its instants instead of reading a
 * clock, so a whole timeline can be examined at chosen offsets from one fixed start. A session
 * runs a settle of up to 3 s, then rounds of phases laid out by its BreathingSettings; phase,
 * progress, expansion and round follow from the elapsed seconds. Those are the accumulated seconds
 * plus, while running, the time since the last start or resume. Start, pause, resume, tick and
 * reset move the session between idle, running, paused and completed. The last tests cover odd
 * construction values and the repair of stored fields.
 */
#include "Breathing/BreathingSession.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

using namespace quillabode;

namespace {

// Near 7e8 neighbouring doubles are about 1.2e-7 apart. Offsets in whole or half seconds are
// therefore exact and may be compared for equality, while an offset like 2.9 needs a tolerance.
const Date T{700000000};

// The start is fixed at T, so in the tests below the offset added to T is the elapsed time, settle
// included.
BreathingSession runningSession(const BreathingSettings& settings, double settle) {
    BreathingSession session(settings, settle);
    session.start(T);
    return session;
}

} // namespace

TEST(BreathingSession, TimelineOfACalmSessionAfterTheSettle) {
    const auto session = runningSession(settings(BreathingMode::calm), 3);
    EXPECT_EQ(session.totalDuration(), 63);
    struct Row {
        double elapsed;
        BreathingPhase phase;
        double progress, expansion;
        std::int64_t round;
        double phaseDuration;
    };
    // A boundary belongs to the phase that begins there: 8.0 is exhale at progress 0, not inhale
    // at 1. At 58.0 there are 55 s of breathing, five full cycles of 10 s plus 5 s, hence round 6
    // at the start of its exhale. At 12.75 the exhale is 4.75 / 5 = 0.95 done; expansion follows
    // half a cosine down to about 0.006, where a straight line would give 0.05.
    const Row rows[] = {
        {0, BreathingPhase::settle, 0, 0, 1, 3},
        {2.9, BreathingPhase::settle, 2.9 / 3, 0, 1, 3},
        {3.0, BreathingPhase::inhale, 0, 0, 1, 5},
        {5.5, BreathingPhase::inhale, 0.5, 0.5, 1, 5},
        {8.0, BreathingPhase::exhale, 0, 1, 1, 5},
        {10.5, BreathingPhase::exhale, 0.5, 0.5, 1, 5},
        {12.75, BreathingPhase::exhale, 0.95, (1 + std::cos(std::numbers::pi * 0.95)) / 2, 1, 5},
        {13.0, BreathingPhase::inhale, 0, 0, 2, 5},
        {58.0, BreathingPhase::exhale, 0, 1, 6, 5},
        // Run out: exhale at its end until a tick completes the session.
        {63.0, BreathingPhase::exhale, 1, 0, 6, 5},
        {500.0, BreathingPhase::exhale, 1, 0, 6, 5},
        // An instant before the start counts as no time.
        {-10.0, BreathingPhase::settle, 0, 0, 1, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.elapsed);
        const Date at = T + row.elapsed;
        EXPECT_EQ(session.phase(at), row.phase);
        // Instants are far from the reference date, so an offset like 2.9 s is only near.
        EXPECT_NEAR(session.phaseProgress(at), row.progress, 1e-6);
        EXPECT_NEAR(session.expansion(at), row.expansion, 1e-6);
        EXPECT_EQ(session.round(at), row.round);
        EXPECT_EQ(session.phaseDuration(at), row.phaseDuration);
        // Elapsed time stays within 0 and the total, and breathing time leaves out the settle: 2.9
        // s elapsed is 0 s of breathing, and 500 s reads as 63 and 60.
        EXPECT_NEAR(session.elapsed(at), std::clamp(row.elapsed, 0.0, 63.0), 1e-6);
        EXPECT_NEAR(session.breathingElapsed(at), std::clamp(row.elapsed - 3, 0.0, 60.0), 1e-6);
    }
    // Reading instants past the end leaves the status alone.
    EXPECT_TRUE(session.isRunning());
}

// Without a settle, box changes phase every 4 s from T on, and 16 s in the second round begins.
// Expansion stays full through the hold and empty through the rest.
TEST(BreathingSession, HoldsRestsAndTheSip) {
    const auto box = runningSession(settings(BreathingMode::box), 0);
    EXPECT_EQ(box.phase(T), BreathingPhase::inhale);
    EXPECT_EQ(box.phase(T + 4), BreathingPhase::hold);
    EXPECT_EQ(box.expansion(T + 6), 1);
    EXPECT_EQ(box.phase(T + 8), BreathingPhase::exhale);
    EXPECT_EQ(box.phase(T + 12), BreathingPhase::rest);
    EXPECT_EQ(box.expansion(T + 14), 0);
    EXPECT_NEAR(box.phaseProgress(T + 14), 0.5, 1e-12);
    EXPECT_EQ(box.phase(T + 16), BreathingPhase::inhale);
    EXPECT_EQ(box.round(T + 16), 2);

    // With a sip the inhale fills to 0.72 and the sip tops it up.
    const auto reset = runningSession(settings(BreathingMode::reset), 3);
    EXPECT_EQ(reset.phase(T + 5.999), BreathingPhase::inhale);
    // The inhale must flatten out towards its end to pass here: 1 ms before the sip a straight
    // ramp to 0.72 would still be 0.00024 short, far outside the tolerance.
    EXPECT_NEAR(reset.expansion(T + 5.999), 0.72, 1e-6);
    EXPECT_NEAR(reset.expansion(T + 4.5), 0.36, 1e-12);
    EXPECT_EQ(reset.phase(T + 6), BreathingPhase::sip);
    EXPECT_NEAR(reset.expansion(T + 6), 0.72, 1e-12);
    // Halfway through the 1 s sip, half of the remaining 0.28 is added: 0.72 + 0.14 = 0.86.
    EXPECT_NEAR(reset.expansion(T + 6.5), 0.86, 1e-12);
    EXPECT_EQ(reset.phase(T + 7), BreathingPhase::exhale);
    EXPECT_EQ(reset.expansion(T + 7), 1);
}

TEST(BreathingSession, BoundariesStayExactSeventyFiveRoundsIn) {
    // A 19.5 s custom cycle: each boundary lands exactly on its phase, in every round.
    const auto session = runningSession(BreathingSettings(7, 3.5, 9, 75), 3);
    ASSERT_EQ(session.settings().cycleDuration(), 19.5);
    ASSERT_EQ(session.totalDuration(), 1465.5);
    const BreathingPhase phases[] = {BreathingPhase::inhale, BreathingPhase::hold, BreathingPhase::exhale};
    for (std::int64_t round = 1; round <= 75; ++round) {
        // Each start is computed from the round number instead of adding 19.5 again and again. All
        // values are multiples of 0.5, so they are exact: round 75 starts at 3 + 74 * 19.5 = 1446.
        const double cycleStart = 3 + static_cast<double>(round - 1) * 19.5;
        for (const auto phase : phases) {
            const Date at = T + (cycleStart + session.settings().offset(phase));
            ASSERT_EQ(session.phase(at), phase) << "round " << round;
            ASSERT_EQ(session.round(at), round);
            ASSERT_EQ(session.phaseProgress(at), 0.0) << "round " << round;
        }
        // Just before the next cycle the exhale is nearly done.
        const Date late = T + (cycleStart + 19.5 - 0.001);
        ASSERT_EQ(session.phase(late), BreathingPhase::exhale) << "round " << round;
        ASSERT_EQ(session.round(late), round);
    }
    // The very end stays in the last exhale at full progress; it must not wrap into the inhale of
    // a round 76.
    EXPECT_EQ(session.phase(T + 1465.5), BreathingPhase::exhale);
    EXPECT_EQ(session.phaseProgress(T + 1465.5), 1.0);
}

// Follows one session through its whole life. Calls that do not fit the current status must leave
// it equal to the copy taken before, which is why whole sessions are compared and not just the
// status.
TEST(BreathingSession, StartPauseResumeAndTick) {
    BreathingSession session(settings(BreathingMode::calm, 1), 3); // 13 s in all
    const BreathingSession idle = session;
    session.pause(T);
    EXPECT_EQ(session, idle);
    EXPECT_FALSE(session.tick(T + 100));
    EXPECT_EQ(session, idle);

    session.start(T);
    EXPECT_EQ(session.status(), BreathingStatus::running);
    EXPECT_EQ(session.startedAt(), T);
    // Starting again does not move the start.
    session.start(T + 5);
    EXPECT_EQ(session.startedAt(), T);
    EXPECT_FALSE(session.tick(T + 12.9));

    // Pausing moves the 4 s run so far into the accumulated seconds and clears the start, so later
    // instants add nothing. With a 3 s settle, 4 s is 1 s into the inhale.
    session.pause(T + 4);
    EXPECT_EQ(session.status(), BreathingStatus::paused);
    EXPECT_EQ(session.startedAt(), std::nullopt);
    EXPECT_EQ(session.accumulatedSeconds(), 4);
    EXPECT_EQ(session.elapsed(T + 1000), 4);
    EXPECT_EQ(session.phase(T + 1000), BreathingPhase::inhale);
    const BreathingSession paused = session;
    session.pause(T + 8);
    EXPECT_EQ(session, paused);

    // The 96 s spent paused do not count. The remaining 13 - 4 = 9 s run from T + 100, so the
    // session ends at T + 109.
    session.resume(T + 100);
    EXPECT_EQ(session.elapsed(T + 102), 6);
    EXPECT_FALSE(session.tick(T + 108.9));
    // Tick returns true just for the call that completes the session; the one at T + 110 returns
    // false again.
    EXPECT_TRUE(session.tick(T + 109));
    EXPECT_EQ(session.status(), BreathingStatus::completed);
    EXPECT_EQ(session.accumulatedSeconds(), 13);
    EXPECT_EQ(session.startedAt(), std::nullopt);
    EXPECT_FALSE(session.tick(T + 110));

    // A completed session is never restarted; a reset makes it new again.
    const BreathingSession completed = session;
    session.start(T + 200);
    session.pause(T + 201);
    EXPECT_EQ(session, completed);
    session.reset();
    EXPECT_EQ(session, idle);
    session.start(T + 300);
    EXPECT_TRUE(session.isRunning());
}

// A pause that comes too late must not leave a paused session with nothing left to run. It
// completes instead, with the accumulated seconds held to the 13 s total.
TEST(BreathingSession, PauseAtOrAfterTheEndCompletes) {
    for (const double at : {13.0, 14.0, 1e9}) {
        SCOPED_TRACE(at);
        auto session = runningSession(settings(BreathingMode::calm, 1), 3);
        session.pause(T + at);
        EXPECT_EQ(session.status(), BreathingStatus::completed);
        EXPECT_EQ(session.accumulatedSeconds(), 13);
    }
}

// The end of the time and the completed status are separate: a session past its end shows the last
// exhale, fully out, until tick changes the status. Completing it leaves the phase shown as it
// was, so the display does not jump.
TEST(BreathingSession, ARunningSessionPastItsEndWaitsForTheTick) {
    auto session = runningSession(settings(BreathingMode::calm, 1), 3);
    EXPECT_EQ(session.phase(T + 30), BreathingPhase::exhale);
    EXPECT_EQ(session.expansion(T + 30), 0);
    EXPECT_TRUE(session.isRunning());
    EXPECT_TRUE(session.tick(T + 30));
    EXPECT_EQ(session.phase(T + 30), BreathingPhase::exhale);
}

TEST(BreathingSession, SnapshotsAndOddInstants) {
    const auto running = runningSession(settings(BreathingMode::box), 2);
    // The snapshot is a separate paused value holding the 10 s run so far; the session it was
    // taken from keeps running. An idle session has nothing to pause, so its snapshot equals it.
    const auto snapshot = running.pausedSnapshot(T + 10);
    EXPECT_EQ(snapshot.status(), BreathingStatus::paused);
    EXPECT_EQ(snapshot.accumulatedSeconds(), 10);
    EXPECT_TRUE(running.isRunning());
    const BreathingSession idle;
    EXPECT_EQ(idle.pausedSnapshot(T), idle);

    // An instant that is not a number counts as no time rather than poisoning the session.
    auto session = runningSession(settings(BreathingMode::box), 2);
    const Date nanDate{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(session.elapsed(nanDate), 0);
    session.pause(nanDate);
    EXPECT_EQ(session.accumulatedSeconds(), 0);
    EXPECT_EQ(session.status(), BreathingStatus::paused);
}

// The settle is held to 0 to 3 s, and a value that is not finite becomes 3. Negative zero compares
// equal to zero, so its sign needs the separate signbit check.
TEST(BreathingSession, ConstructionClampsTheSettle) {
    const std::pair<double, double> rows[] = {{-1, 0},
                                              {0, 0},
                                              {1.5, 1.5},
                                              {5, 3},
                                              {std::numeric_limits<double>::quiet_NaN(), 3},
                                              {std::numeric_limits<double>::infinity(), 3},
                                              {-0.0, 0}};
    for (const auto& [given, expected] : rows) {
        SCOPED_TRACE(given);
        const BreathingSession session(settings(BreathingMode::calm), given);
        EXPECT_EQ(session.settlingDuration(), expected);
        EXPECT_FALSE(std::signbit(session.settlingDuration()));
        EXPECT_EQ(session.status(), BreathingStatus::idle);
    }
    BreathingSettings wild;
    // Writing the fields directly bypasses the clamping in the BreathingSettings constructor, so
    // the session has to normalise what it is given: 100 becomes 8 and no rounds becomes 1.
    wild.inhale = 100;
    wild.rounds = 0;
    EXPECT_EQ(BreathingSession(wild, 3).settings(), BreathingSettings(8, 0, 5, 1));
    EXPECT_EQ(BreathingSession(), BreathingSession(settings(BreathingMode::calm), 3));
}

TEST(BreathingSession, RestoringRepairsStoredSessions) {
    const auto calm = settings(BreathingMode::calm, 1); // 13 s with a 3 s settle
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        BreathingStatus status;
        double accumulated;
        BreathingStatus expectedStatus;
        double expectedAccumulated;
    };
    // A restored session is never running: a running one comes back paused with its accumulated
    // seconds, and the time since its stored start is not added. Reaching the 13 s total means
    // completed whatever the stored status, and completed always means the full 13 s, even if 2
    // was stored. Idle with less than the total drops back to 0, as do negative and NaN amounts.
    const Row rows[] = {
        {BreathingStatus::running, 5, BreathingStatus::paused, 5},
        {BreathingStatus::paused, 5, BreathingStatus::paused, 5},
        {BreathingStatus::idle, 5, BreathingStatus::idle, 0},
        {BreathingStatus::idle, 13, BreathingStatus::completed, 13},
        {BreathingStatus::paused, 99, BreathingStatus::completed, 13},
        {BreathingStatus::running, 99, BreathingStatus::completed, 13},
        {BreathingStatus::completed, 2, BreathingStatus::completed, 13},
        {BreathingStatus::paused, -4, BreathingStatus::paused, 0},
        {BreathingStatus::paused, nan, BreathingStatus::paused, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << toString(row.status) << " " << row.accumulated);
        auto session = BreathingSession::fromStoredFields(calm, row.status, T, row.accumulated, 3);
        session.normalizeForRestore();
        EXPECT_EQ(session.status(), row.expectedStatus);
        EXPECT_EQ(session.accumulatedSeconds(), row.expectedAccumulated);
        EXPECT_EQ(session.startedAt(), std::nullopt);
    }
}
