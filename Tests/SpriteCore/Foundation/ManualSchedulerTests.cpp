/*
 * Moves the scheduler's clock by hand with advance(), then checks which callbacks ran and what
 * time they saw, so no test sleeps. The handles stay in locals because dropping one cancels its
 * item.
 */
#include "ManualScheduler.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

TEST(ManualScheduler, RunsItemsInDueOrderAndCancelsOnDestruction) {
    ManualScheduler scheduler;
    std::vector<std::string> log;
    auto late = scheduler.after(2, [&] { log.push_back("late"); });
    auto early = scheduler.after(1, [&] { log.push_back("early"); });
    // Due at 0.75 and 1.5 within the advance of 2, on either side of "early" at 1; the next tick,
    // at 2.25, is out of reach.
    auto repeating = scheduler.every(0.75, [&] { log.push_back("tick"); });
    {
        auto dropped = scheduler.after(0.5, [&] { log.push_back("dropped"); });
    }
    const Date start = scheduler.now();
    scheduler.advance(2);
    EXPECT_EQ(log, (std::vector<std::string>{"tick", "early", "tick", "late"}));
    EXPECT_EQ(scheduler.now() - start, 2);
    EXPECT_FALSE(early.isActive());
    EXPECT_TRUE(repeating.isActive());
    EXPECT_EQ(scheduler.activeCount(), 1);
    repeating.cancel();
    EXPECT_EQ(scheduler.activeCount(), 0);
}

TEST(ManualScheduler, ItemsSeeTheirOwnDueTime) {
    ManualScheduler scheduler;
    const Date start = scheduler.now();
    double seen = -1;
    auto item = scheduler.after(0.3, [&] { seen = scheduler.now() - start; });
    scheduler.advance(1);
    EXPECT_NEAR(seen, 0.3, 1e-6);
}

TEST(ManualScheduler, ItemCanCancelItself) {
    ManualScheduler scheduler;
    int count = 0;
    // Declared before the assignment so that the callback can capture it by reference.
    Scheduled timer;
    timer = scheduler.every(1, [&] {
        if (++count == 3) timer.cancel();
    });
    scheduler.advance(10);
    EXPECT_EQ(count, 3);
}
