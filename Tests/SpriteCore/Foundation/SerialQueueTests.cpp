/*
 * Checks a queue that runs tasks one after another on a thread of its own, and the poster that
 * carries work to the main thread. Tasks write to locals captured by reference, so a test reads
 * those once waitUntilIdle has returned true or the queue has been destroyed. Where the order of
 * test and task matters, the task sets a promise and the test waits on its future before going on.
 */
#include "Foundation/MainThread.hpp"
#include "Foundation/SerialQueue.hpp"

#include "PostedActions.hpp"
#include "TestSupport.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <numeric>
#include <pthread.h>
#include <set>
#include <vector>

using namespace quillabode;

TEST(SerialQueue, RunsTasksInOrderOnOneNamedThread) {
    SerialQueue queue("zozed.focus-mode");
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::string name;
    for (int i = 0; i < 20; ++i) {
        queue.async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            // Linux keeps a thread's name in 16 bytes including the closing zero; with a smaller
            // buffer the call below would fail and leave the name empty.
            char buffer[16] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name = buffer;
        });
    }
    ASSERT_TRUE(queue.waitUntilIdle(10));
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    // The queue's name has 16 characters and only 15 fit beside the closing zero, so the final "e"
    // is cut.
    EXPECT_EQ(name, "zozed.focus-mod");
}

namespace {

/// How many of this process's threads carry the name.
int threadsNamed(const std::string& name) {
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        // A thread may end between the listing and this read; getline then fails and it is not
        // counted. The kernel gives names cut to 15 characters, so a longer one could not match
        // here.
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    return count;
}

} // namespace

TEST(SerialQueue, MakesItsThreadOnlyForItsFirstTask) {
    for (const bool used : {false, true}) {
        {
            SerialQueue queue("quiet.queue");
            EXPECT_TRUE(queue.isIdle());
            EXPECT_TRUE(queue.waitUntilIdle(0.01));
            EXPECT_EQ(queue.cancelPending(), 0u);
            EXPECT_EQ(threadsNamed("quiet.queue"), 0);
            if (used) {
                std::promise<void> ran;
                queue.async([&] { ran.set_value(); });
                // The task itself sets the promise, so after this wait the thread exists and has
                // been named.
                ran.get_future().wait();
                EXPECT_EQ(threadsNamed("quiet.queue"), 1);
                ASSERT_TRUE(queue.waitUntilIdle(10));
            }
        }
        // Gone with the queue, or never made.
        EXPECT_EQ(threadsNamed("quiet.queue"), 0) << used;
    }
}

TEST(SerialQueue, CancelPendingDropsOnlyTasksNotStarted) {
    SerialQueue queue("test.cancel");
    std::promise<void> started, release;
    auto released = release.get_future().share();
    std::atomic<int> ran{0};
    queue.async([&] {
        started.set_value();
        released.wait();
        ++ran;
    });
    queue.async([&] { ++ran; });
    queue.async([&] { ++ran; });
    // Without this wait the first task might still be pending: cancelPending would then count 3
    // and nothing would be left running.
    started.get_future().wait();
    EXPECT_FALSE(queue.isIdle());
    EXPECT_EQ(queue.cancelPending(), 2u);
    EXPECT_FALSE(queue.waitUntilIdle(0.05)) << "the running task is still running";
    release.set_value();
    EXPECT_TRUE(queue.waitUntilIdle(10));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(queue.isIdle());
}

TEST(SerialQueue, DestructionWaitsForTheRunningTaskAndDropsTheRest) {
    std::atomic<int> ran{0};
    {
        SerialQueue queue("test.destroy");
        std::promise<void> started;
        queue.async([&] {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++ran;
        });
        // Adds 100 rather than 1, so a total of 101 would show that the pending task ran too.
        queue.async([&] { ran += 100; });
        // The destructor must meet a task that has begun; one not yet started would be dropped and
        // leave the count at 0.
        started.get_future().wait();
    }
    EXPECT_EQ(ran, 1);
}

TEST(SerialQueue, PostWhileAliveRunsTasksUntilTheQueueIsGoneAndNeverKeepsItAlive) {
    auto queue = std::make_shared<SerialQueue>("post-while-alive");
    const auto post = postWhileAlive(queue);
    std::atomic<int> ran{0};
    post([&] { ++ran; });
    post([&] { ++ran; });
    ASSERT_TRUE(queue->waitUntilIdle(10));
    EXPECT_EQ(ran, 2);

    // The poster holds no strong reference: the queue goes with its last owner.
    const std::weak_ptr<SerialQueue> watched = queue;
    queue.reset();
    EXPECT_TRUE(watched.expired());

    // A task posted after that is dropped at once (its captures released), not run, and nothing breaks.
    const auto token = std::make_shared<int>(0);
    post([&ran, token] { ++ran; });
    // Back to one owner: the copy held by the posted task has been destroyed, not stored somewhere
    // for later.
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(ran, 2);
}

TEST(MainThread, PostsThroughTheInstalledPosterOrDropsWithALogLine) {
    quillabode::testing::PostedActions main;
    MainThread::setPoster(main.poster());
    SerialQueue queue("test.post");
    int result = 0;
    queue.async([&] { MainThread::post([&] { result = 42; }); });
    // The queue's thread only hands the inner action over; it runs within this call, so result can
    // be read right after it.
    ASSERT_TRUE(main.waitAndRun(1));
    EXPECT_EQ(result, 42);

    MainThread::setPoster(nullptr);
    quillabode::testing::LogCapture log;
    MainThread::post([&] { result = 7; });
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(log.contains("dropped"));
}
