/*
 * Checks delayed, repeating and posted work on the test's own event loop. Callbacks run only while
 * that loop turns, so each test waits or processes events before it looks at the results.
 */
#include "Platform/QtScheduler.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillabode;

TEST(QtScheduler, DelayedItemsRunOnceAndCancelOnDestruction) {
    QtScheduler scheduler;
    int ran = 0;
    int dropped = 0;
    auto item = scheduler.after(0.01, [&] { ++ran; });
    {
        // This handle dies at the end of the block, before the loop has turned, so its callback
        // must not run.
        auto gone = scheduler.after(0.01, [&] { ++dropped; });
    }
    EXPECT_TRUE(item.isActive());
    // Waited for, not timed: a busy machine may run the loop long after the 10 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran == 1; }, 30000));
    QTest::qWait(20);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(item.isActive());
}

TEST(QtScheduler, RepeatingItemMayCancelItself) {
    QtScheduler scheduler;
    int count = 0;
    Scheduled timer;
    // The callback reaches its own handle by reference, so the handle must outlive the item.
    timer = scheduler.every(0.005, [&] {
        if (++count == 3) timer.cancel();
    });
    QTRY_COMPARE_WITH_TIMEOUT(count, 3, 30000);
    QTest::qWait(30);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(timer.isActive());
}

TEST(QtScheduler, PostRunsAfterTheCurrentEvent) {
    QtScheduler scheduler;
    std::vector<int> order;
    scheduler.post([&] { order.push_back(2); });
    order.push_back(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
