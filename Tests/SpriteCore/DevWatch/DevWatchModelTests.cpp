/*
 * Tests the CPU arithmetic, the activity tracker and the small DevWatch records on made-up values,
 * with no real process or clock. Time is passed in as plain seconds, so a run of two hours takes
 * no time to simulate. The tracker remembers runs between observe calls, so the order and spacing
 * of the samples decide the outcome, and independent cases start from a fresh tracker. The helpers
 * give equal pids equal identities, which lets a usage, a listener and an expected result refer to
 * the same process.
 */
#include "DevWatch/DevWatchActivityTracker.hpp"
#include "DevWatch/DevWatchCPUCalculator.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace quillabode;

namespace {

// The parameters run pid, start, uid, but the record is filled as pid, uid, start. The fixed
// defaults make two calls with the same pid compare equal.
DevWatchProcessIdentity id(std::int32_t pid, std::uint64_t start = 1'700'000'000'000'000ULL, std::uint32_t uid = 1000) {
    return {pid, uid, start};
}

DevWatchProcess nodeProcess(std::int32_t pid) { return {id(pid), "node", "/usr/bin/node", "/home/ann/app"}; }

DevWatchProcessUsage usage(std::int32_t pid, double percent) { return {nodeProcess(pid), percent}; }

// Built on the same nodeProcess as usage(), so a listener and a usage with one pid share an
// identity; the idle-server rule depends on that match.
DevWatchListener listener(std::int32_t pid, std::uint16_t port) { return {nodeProcess(pid), port}; }

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(DevWatchRecords, IdentityOrderIsPidThenStartThenUid) {
    // Pid -1 sorts first, so pids compare as signed numbers. The three entries for pid 300 then
    // need the start time, and two of them the uid, to settle their order.
    std::vector<DevWatchProcessIdentity> ids{id(300, 5, 1), id(-1, 9, 1), id(300, 4, 2), id(300, 4, 1), id(200, 9, 0)};
    sortByIdentityOrder(ids);
    EXPECT_EQ(ids, (std::vector<DevWatchProcessIdentity>{id(-1, 9, 1), id(200, 9, 0), id(300, 4, 1), id(300, 4, 2),
                                                         id(300, 5, 1)}));
    EXPECT_NE(id(5, 1), id(5, 2)) << "a reused pid is another identity";
}

TEST(DevWatchRecords, StartedAtAndUptimeNeverNegative) {
    // The start is in microseconds: 1,000,000,500,000 of them are 1,000,000.5 s. Asking for the
    // uptime at 999,000, before the start, gives zero.
    const DevWatchProcess p{id(500, 1'000'000'500'000ULL), "x", "", ""};
    EXPECT_DOUBLE_EQ(p.identity.startedAt().unixSeconds(), 1'000'000.5);
    EXPECT_DOUBLE_EQ(p.uptime(Date::fromUnix(1'000'010.5)), 10.0);
    EXPECT_EQ(p.uptime(Date::fromUnix(999'000)), 0.0);
}

TEST(DevWatchCPUCalculator, ProcessPercent) {
    // CPU time is in nanoseconds and the sample time in seconds. From 3 to 4 billion ns is 1 s of
    // CPU over 2 s, or 50 percent; 8 s over the same 2 s is 400, as with four cores in full use.
    const DevWatchCPUSample before{id(500), 3'000'000'000ULL, 10};
    EXPECT_EQ(DevWatchCPUCalculator::percent(before, {id(500), 4'000'000'000ULL, 12}), 50.0);
    EXPECT_EQ(DevWatchCPUCalculator::percent(before, {id(500), 11'000'000'000ULL, 12}), 400.0) << "not clamped";
    // Each row spoils one thing about an otherwise valid pair, so every condition has to be caught
    // on its own.
    struct Case {
        const char* what;
        DevWatchCPUSample current;
    } const none[] = {
        {"another start time", {id(500, 7), 4'000'000'000ULL, 12}},
        {"time standing still", {id(500), 4'000'000'000ULL, 10}},
        {"time going back", {id(500), 4'000'000'000ULL, 9}},
        {"counter going back", {id(500), 2'000'000'000ULL, 12}},
        {"time not finite", {id(500), 4'000'000'000ULL, infinity}},
        {"time not a number", {id(500), 4'000'000'000ULL, notANumber}},
    };
    for (const auto& c : none)
        EXPECT_EQ(DevWatchCPUCalculator::percent(before, c.current), std::nullopt) << c.what;
    // The elapsed time is positive and finite, so it is the division that overflows: 1e-9 s over
    // 1e-320 s would be 1e311 before the percent factor, beyond the range of a double.
    EXPECT_EQ(DevWatchCPUCalculator::percent({id(500), 0, 0}, {id(500), 1, 1e-320}), std::nullopt)
        << "an infinite result";
}

TEST(DevWatchCPUCalculator, SystemPercent) {
    // The pairs are active and idle ticks. Active grows by 30 and idle by 10, so 30 of 40 ticks
    // are 75 percent; two equal samples leave nothing to divide by.
    EXPECT_EQ(DevWatchCPUCalculator::systemPercent({100, 100}, {130, 110}), 75.0);
    EXPECT_EQ(DevWatchCPUCalculator::systemPercent({100, 100}, {100, 100}), std::nullopt);
    // Plain unsigned subtraction would turn this step into a believable 261 ticks, so the counters
    // have to be compared before they are subtracted.
    EXPECT_EQ(DevWatchCPUCalculator::systemPercent({0xFFFFFFFFFFFFFF00ULL, 100}, {5, 110}), std::nullopt)
        << "a wrapped active counter is no figure, not a huge one";
    EXPECT_EQ(DevWatchCPUCalculator::systemPercent({100, 100}, {130, 90}), std::nullopt);
    EXPECT_EQ(DevWatchCPUCalculator::systemPercent({100, 100}, {130, 100}), 100.0);
}

TEST(DevWatchActivityTracker, BusyAfterSixtySecondsAboveSixtyPercent) {
    // 60.0 sits exactly on the limit and must stay calm however long it lasts; 61.0 lies above it.
    for (double percent : {61.0, 60.0}) {
        DevWatchActivityTracker tracker;
        // The run is timed from its first sample at 0, so 55 s is still too short and the sample
        // at 60 completes it.
        for (double t = 0; t <= 55; t += 5)
            EXPECT_EQ(tracker.observe(percent, {}, {}, t), DevWatchActivityState::calm) << percent << " at " << t;
        EXPECT_EQ(tracker.observe(percent, {}, {}, 60),
                  percent > 60 ? DevWatchActivityState::busy : DevWatchActivityState::calm);
    }
    DevWatchActivityTracker tracker;
    tracker.observe(90, {}, {}, 0);
    // The samples are only 30 s apart, too close to count as a gap, so it is the missing figure
    // that ends the run.
    tracker.observe(std::nullopt, {}, {}, 30);
    EXPECT_EQ(tracker.observe(90, {}, {}, 60), DevWatchActivityState::calm) << "no figure ends the busy run";
    EXPECT_EQ(tracker.observe(notANumber, {}, {}, 65), DevWatchActivityState::calm);
}

TEST(DevWatchActivityTracker, HogAfterOneHundredTwentySecondsAndRestartsAtEightyPercent) {
    DevWatchActivityTracker tracker;
    for (double t = 0; t <= 115; t += 5)
        EXPECT_EQ(tracker.observe(10, {usage(500, 85)}, {}, t), DevWatchActivityState::calm) << t;
    EXPECT_EQ(tracker.observe(10, {usage(500, 85)}, {}, 120), DevWatchActivityState::hog);
    EXPECT_EQ(tracker.hogs(), std::vector{id(500)});
    // Exactly 80 percent is not above the limit, so the process leaves the hogs at once and its
    // run is forgotten.
    EXPECT_EQ(tracker.observe(10, {usage(500, 80)}, {}, 125), DevWatchActivityState::calm);
    EXPECT_TRUE(tracker.hogs().empty());
    // The new run begins at 130, the first sample above the limit again, so it is complete at 130
    // + 120 = 250.
    for (double t = 130; t < 250; t += 5)
        EXPECT_EQ(tracker.observe(10, {usage(500, 85)}, {}, t), DevWatchActivityState::calm) << t;
    EXPECT_EQ(tracker.observe(10, {usage(500, 85)}, {}, 250), DevWatchActivityState::hog);
    EXPECT_EQ(tracker.observe(10, {}, {}, 255), DevWatchActivityState::calm) << "no usage leaves the hogs";
}

TEST(DevWatchActivityTracker, IdleServerOnlyForListenersAfterMoreThanTwoHours) {
    DevWatchActivityTracker listening, notListening, portZero;
    double t = 0;
    // Steps of 40 s stay below the gap that would restart the runs, and 7200 is a multiple of 40,
    // so the last pass lands exactly on the limit.
    for (; t <= 7200; t += 40) {
        listening.observe(5, {usage(600, 0.5)}, {listener(600, 3000)}, t);
        notListening.observe(5, {usage(600, 0.5)}, {}, t);
        portZero.observe(5, {usage(600, 0.5)}, {listener(600, 0)}, t);
    }
    EXPECT_EQ(listening.state(), DevWatchActivityState::calm) << "exactly 7200 s is not enough";
    // Half a second more is enough. The idle limit must be exceeded, whereas the busy and hog
    // limits count as soon as they are reached.
    EXPECT_EQ(listening.observe(5, {usage(600, 0.5)}, {listener(600, 3000)}, 7200.5),
              DevWatchActivityState::idleServer);
    EXPECT_EQ(listening.idleServers(), std::vector{id(600)});
    EXPECT_EQ(notListening.observe(5, {usage(600, 0.5)}, {}, 7240), DevWatchActivityState::calm);
    EXPECT_EQ(portZero.observe(5, {usage(600, 0.5)}, {listener(600, 0)}, 7240), DevWatchActivityState::calm);
    // A single sample at 1.5 percent ends the idle run, even after two hours.
    EXPECT_EQ(listening.observe(5, {usage(600, 1.5)}, {listener(600, 3000)}, 7210), DevWatchActivityState::calm);
}

TEST(DevWatchActivityTracker, GapsAndTimesThatStartEveryRunOver) {
    struct Case {
        double second;
        // A step of 45 s still continues a run, while 46 s does not. A repeated time or one that
        // goes backwards also starts over.
        bool restarts;
    } const cases[] = {{45, false}, {46, true}, {0, true}, {-5, true}};
    for (const auto& c : cases) {
        DevWatchActivityTracker tracker;
        tracker.observe(90, {usage(500, 95)}, {}, 0);
        tracker.observe(90, {usage(500, 95)}, {}, c.second);
        // Without a restart the runs began at 0; with one they began at the second sample.
        const double hogAt = (c.restarts ? c.second : 0) + 120;
        // Further samples come every 40 s, so none of them causes another restart. For 46 they
        // fall at 86 and 126, and the hog is due at 166.
        for (double t = c.second + 40; t < hogAt; t += 40)
            tracker.observe(90, {usage(500, 95)}, {}, t);
        EXPECT_EQ(tracker.observe(90, {usage(500, 95)}, {}, hogAt), DevWatchActivityState::hog) << c.second;
        if (c.restarts) {
            // Repeats the samples on a second tracker to show that the hog does not come early.
            // For 46, a run wrongly counted from 0 would already be complete at 126.
            DevWatchActivityTracker early;
            early.observe(90, {usage(500, 95)}, {}, 0);
            early.observe(90, {usage(500, 95)}, {}, c.second);
            for (double t = c.second + 40; t < hogAt - 1; t += 40)
                EXPECT_NE(early.observe(90, {usage(500, 95)}, {}, t), DevWatchActivityState::hog) << c.second;
        }
    }
}

TEST(DevWatchActivityTracker, NonFiniteTimeIsCalmAndTheNextSampleIsTheFirst) {
    DevWatchActivityTracker tracker;
    for (double t = 0; t <= 120; t += 10)
        tracker.observe(90, {usage(500, 95)}, {}, t);
    ASSERT_EQ(tracker.state(), DevWatchActivityState::hog);
    // A time that is not a number clears the hogs and the runs, although the CPU figures
    // themselves are valid.
    EXPECT_EQ(tracker.observe(90, {usage(500, 95)}, {}, notANumber), DevWatchActivityState::calm);
    EXPECT_TRUE(tracker.hogs().empty());
    // A later sample far away is no gap: it is the first of a new run.
    EXPECT_EQ(tracker.observe(90, {usage(500, 95)}, {}, 1000), DevWatchActivityState::calm);
    // Only 40 s into the new run, which is too short for busy as well as for hog.
    EXPECT_EQ(tracker.observe(90, {usage(500, 95)}, {}, 1040), DevWatchActivityState::calm);
}

TEST(DevWatchActivityTracker, PriorityAndDuplicateUsages) {
    // hog > busy > idleServer
    DevWatchActivityTracker all, busyAndIdle;
    for (double t = 0; t <= 7240; t += 40) {
        // The starts are staggered so that all three conditions hold at the end: process 600 idles
        // from 0, the machine is busy from 7000, and process 700 is above the limit from 7120, the
        // first step past 7100.
        all.observe(t < 7000 ? 10 : 90, {usage(600, 0.2), usage(700, t < 7100 ? 10 : 95)}, {listener(600, 3000)}, t);
        busyAndIdle.observe(t < 7000 ? 10 : 90, {usage(600, 0.2)}, {listener(600, 3000)}, t);
    }
    EXPECT_EQ(all.observe(90, {usage(600, 0.2), usage(700, 95)}, {listener(600, 3000)}, 7240 + 40),
              DevWatchActivityState::hog);
    // Priority decides only the reported state; the idle servers are still listed while a hog is
    // present.
    EXPECT_EQ(all.idleServers(), std::vector{id(600)});
    EXPECT_EQ(busyAndIdle.observe(90, {usage(600, 0.2)}, {listener(600, 3000)}, 7280), DevWatchActivityState::busy);

    DevWatchActivityTracker duplicates;
    // Process 500 is reported at 10 and at 90 in the same sample. Were the infinite figure
    // accepted, process 502 would show up as a hog too.
    for (double t = 0; t <= 120; t += 10)
        duplicates.observe(0, {usage(500, 10), usage(500, 90), usage(501, -1), usage(502, infinity)}, {}, t);
    EXPECT_EQ(duplicates.hogs(), std::vector{id(500)}) << "the larger of two usages counts; bad ones are missing";
}

TEST(DevWatchAuthorization, TokensVoidedByAdvance) {
    DevWatchAuthorization authorization;
    EXPECT_EQ(authorization.current(), 0u);
    // The token is a copy of the counter, 0 here. advance() returns the new count, so older tokens
    // stop matching without being tracked.
    const auto token = authorization.current();
    EXPECT_TRUE(authorization.matches(token));
    EXPECT_EQ(authorization.advance(), 1u);
    EXPECT_FALSE(authorization.matches(token));
    EXPECT_TRUE(authorization.matches(1));
}

TEST(DevWatchPolling, Intervals) {
    // On the tracker's time scale both intervals are below the 45 s it tolerates between samples,
    // so polling at either pace does not break a run by itself.
    EXPECT_EQ(DevWatchPolling::interval(true), 5.0);
    EXPECT_EQ(DevWatchPolling::interval(false), 30.0);
}

TEST(DevWatchActivityState, RawValues) {
    for (auto state : {DevWatchActivityState::calm, DevWatchActivityState::busy, DevWatchActivityState::hog,
                       DevWatchActivityState::idleServer})
        EXPECT_EQ(devWatchActivityStateFromString(toString(state)), state);
    EXPECT_EQ(toString(DevWatchActivityState::idleServer), "idleServer");
    // Names are matched with their exact case.
    EXPECT_EQ(devWatchActivityStateFromString("Busy"), std::nullopt);
}
