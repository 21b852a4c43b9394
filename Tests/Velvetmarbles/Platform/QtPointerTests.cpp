/*
 * Sends Qt events straight to a shown window and counts how often the monitor's callback runs.
 * Each check compares with the count taken just before its event, because showing the window may
 * already have caused several calls.
 */
#include "Platform/QtPointer.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quillabode;

TEST(QtPointer, TheMonitorHearsMovesPressesAndWindowsComingOnScreen) {
    QtPointer pointer;
    int calls = 0;
    auto monitor = pointer.monitor([&] { ++calls; });

    QWidget window;
    window.resize(80, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GE(calls, 1) << "showing a window";

    QWindow* handle = window.windowHandle();
    const QPointF inside(10, 10);
    const QPointF global = handle->mapToGlobal(inside);
    int before = calls;
    QMouseEvent move(QEvent::MouseMove, inside, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent to the window's handle, so the event can pass on to the widget inside; both stops
    // together must still give one call.
    QCoreApplication::sendEvent(handle, &move);
    EXPECT_EQ(calls, before + 1) << "one call per move, however many widgets it passes";
    before = calls;
    QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    EXPECT_EQ(calls, before + 1);

    // Other events, and anything after the monitor is gone, call nothing.
    before = calls;
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(handle, &update);
    EXPECT_EQ(calls, before);
    // Letting go of the handle ends the monitoring, so the same move that counted above no longer
    // does.
    monitor.reset();
    QCoreApplication::sendEvent(handle, &move);
    window.hide();
    window.show();
    EXPECT_EQ(calls, before);
}
