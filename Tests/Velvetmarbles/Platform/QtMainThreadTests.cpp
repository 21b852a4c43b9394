/*
 * Checks that work posted from a background queue waits for the Qt event loop and then runs on the
 * thread that turns it.
 */
#include "Platform/QtMainThread.hpp"

#include "Foundation/MainThread.hpp"
#include "Foundation/SerialQueue.hpp"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

using namespace quillabode;

TEST(QtMainThread, BackgroundResultsRunOnTheApplicationThread) {
    installQtMainThread();
    std::thread::id ranOn;
    bool ran = false;
    {
        SerialQueue queue("test.qt-post");
        queue.async([&] {
            MainThread::post([&] {
                ranOn = std::this_thread::get_id();
                ran = true;
            });
        });
        ASSERT_TRUE(queue.waitUntilIdle(10));
    }
    EXPECT_FALSE(ran) << "runs only from the event loop";
    // Turns the event loop for at most about a second, 200 times 5 ms.
    for (int i = 0; i < 200 && !ran; ++i)
        QTest::qWait(5);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // The poster is shared by the whole process, so it is reset for later tests.
    MainThread::setPoster(nullptr);
}
