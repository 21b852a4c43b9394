/*
 * Checks that runs handed to ConcurrentRuns overlap, and that its destructor waits for them; both
 * tests close a scope around it before looking at results.
 */
#include "Orlek/ScriptRunner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace quillabode::orlek;

namespace {

TEST(ConcurrentRuns, ASlowRunDoesNotHoldUpTheNextOne) {
    std::mutex mutex;
    std::condition_variable changed;
    bool secondRan = false;
    bool firstSawSecond = false;
    {
        ConcurrentRuns runs;
        // The first run waits for the second; one after another, it would wait its whole minute.
        runs.async([&] {
            // wait_for gives up the mutex while it sleeps, so the second run can lock it; the
            // predicate also covers a notify sent before the wait begins.
            std::unique_lock lock(mutex);
            firstSawSecond = changed.wait_for(lock, std::chrono::seconds(60), [&] { return secondRan; });
        });
        runs.async([&] {
            std::lock_guard lock(mutex);
            secondRan = true;
            changed.notify_all();
        });
    }
    EXPECT_TRUE(secondRan);
    EXPECT_TRUE(firstSawSecond);
}

TEST(ConcurrentRuns, EndingWaitsForTheRunsUnderWay) {
    // Atomic because several runs may add to it at once.
    std::atomic<int> finished = 0;
    {
        ConcurrentRuns runs;
        for (int i = 0; i < 20; ++i)
            runs.async([&] {
                std::this_thread::yield();
                ++finished;
            });
    }
    EXPECT_EQ(finished, 20);
}

} // namespace
