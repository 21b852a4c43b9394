/*
 * Checks the real Qt panel through its public state: window flags, frames, visibility, keyboard
 * focus and the area that takes clicks. The frames are points with y counted upwards, while Qt
 * counts downwards from the top. inputShapeChanges() counts updates of the click area, which lets
 * the tests show that repeated settings cost nothing. One test drives the recording fake through
 * the same calls and compares the results, so that controller tests can rely on it. Tests that
 * show a window need a working Qt platform with a screen.
 */
#include "Platform/QtPanelWindow.hpp"
#include "Platform/ScreenCoordinates.hpp"
#include "RecordingPanelWindow.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace quillabode;

namespace {

std::shared_ptr<const AlphaMap> square(int side, std::uint8_t alpha) {
    return std::make_shared<const AlphaMap>(side, side, 1, std::vector<std::uint8_t>(size_t(side * side), alpha));
}

} // namespace

TEST(QtPanelWindow, IsAFloatingToolWindowThatShowsWithoutActivating) {
    QtPanelWindow panel;
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_EQ(panel.windowType(), Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(panel.canBecomeKey());
    EXPECT_EQ(panel.backingScaleFactor(), panel.devicePixelRatioF());

    QtPanelWindow keyed(QtPanelWindow::Keys::accepted);
    EXPECT_FALSE(keyed.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(keyed.canBecomeKey());
}

TEST(QtPanelWindow, FramesAreGlobalPointsWithYUp) {
    const QRect primary = ScreenCoordinates::primaryGeometry();
    QtPanelWindow panel;
    panel.setFrame(Rect(10, 20, 200, 300));
    // The top edge lies at y + height = 20 + 300 = 320 above the bottom of the primary screen, so
    // Qt's y is the screen's height minus 320.
    EXPECT_EQ(panel.geometry(), QRect(primary.x() + 10, primary.y() + primary.height() - 320, 200, 300));
    EXPECT_EQ(panel.frame(), Rect(10, 20, 200, 300));
    panel.setFrame(Rect(10.5, 20, 200, 300));
    EXPECT_EQ(panel.frame(), Rect(11, 20, 200, 300)); // whole points: Qt's logical pixels
}

TEST(QtPanelWindow, OrdersFrontAndOut) {
    QtPanelWindow panel;
    panel.setFrame(Rect(100, 100, 120, 80));
    EXPECT_FALSE(panel.isVisible());
    panel.orderFrontRegardless();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.frame(), Rect(100, 100, 120, 80));
    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());
}

TEST(QtPanelWindow, IgnoringTheMouseKeepsTheSameShownWindow) {
    QtPanelWindow panel;
    panel.setFrame(Rect(100, 100, 120, 80));
    panel.orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The native id and the QWindow are noted so that a window recreated behind the same widget
    // would be noticed. Changing Qt's window flags on a shown window hides it, which a user would
    // see as a flicker.
    const WId id = panel.winId();
    const QWindow* window = panel.windowHandle();
    const int before = panel.inputShapeChanges();

    panel.setIgnoresMouseEvents(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.ignoresMouseEvents());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.winId(), id);
    EXPECT_EQ(panel.windowHandle(), window);
    EXPECT_EQ(panel.inputShapeChanges(), before + 1);

    panel.setIgnoresMouseEvents(true); // no change, nothing sent
    EXPECT_EQ(panel.inputShapeChanges(), before + 1);
    panel.setIgnoresMouseEvents(false);
    EXPECT_FALSE(panel.ignoresMouseEvents());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.winId(), id);
    EXPECT_EQ(panel.inputShapeChanges(), before + 2);
}

TEST(QtPanelWindow, AnUnchangedInputRegionCostsNothing) {
    QtPanelWindow panel;
    panel.setFrame(Rect(100, 100, 8, 8));
    // Counts from here on, since setting up the panel and its frame may already have changed the
    // shape.
    int expected = panel.inputShapeChanges();

    const auto art = square(8, 255);
    panel.setInputRegion(art);
    EXPECT_EQ(panel.inputShapeChanges(), ++expected);
    panel.setInputRegion(art);
    EXPECT_EQ(panel.inputShapeChanges(), expected);
    panel.setInputRegion(square(8, 255)); // another map with the same pixels
    EXPECT_EQ(panel.inputShapeChanges(), expected);
    // Same size but fainter pixels: at alpha 20 they do not count as opaque, so the region really
    // differs.
    panel.setInputRegion(square(8, 20));
    EXPECT_EQ(panel.inputShapeChanges(), ++expected);

    // While the panel ignores the mouse a new region waits until clicks are taken again.
    panel.setIgnoresMouseEvents(true);
    EXPECT_EQ(panel.inputShapeChanges(), ++expected);
    // The region now differs from the last one applied, yet the count stays the same; the stored
    // map takes effect in the single change when the mouse is accepted again.
    panel.setInputRegion(art);
    EXPECT_EQ(panel.inputShapeChanges(), expected);
    panel.setIgnoresMouseEvents(false);
    EXPECT_EQ(panel.inputShapeChanges(), ++expected);

    panel.setInputRegion(nullptr);
    EXPECT_EQ(panel.inputShapeChanges(), ++expected);
    panel.setInputRegion(nullptr);
    EXPECT_EQ(panel.inputShapeChanges(), expected);
}

TEST(QtPanelWindow, AlphaMapOfAnImage) {
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Alpha 21 and 20 sit on either side of the threshold: the first counts as opaque, the second
    // does not. Colour plays no part, as the black pixel below shows.
    image.setPixelColor(0, 0, QColor(255, 0, 0, 21));
    image.setPixelColor(1, 0, QColor(255, 0, 0, 20));
    image.setPixelColor(2, 1, QColor(0, 0, 0, 255));
    image.setDevicePixelRatio(2);
    const auto map = QtPanelWindow::alphaMap(image);
    ASSERT_TRUE(map);
    // Width and height remain in pixels, 3 by 2, despite the ratio of 2, which is reported
    // separately as pixels per point.
    EXPECT_EQ(map->width(), 3);
    EXPECT_EQ(map->height(), 2);
    EXPECT_EQ(map->pixelsPerPoint(), 2);
    EXPECT_TRUE(map->opaque(0, 0));
    EXPECT_FALSE(map->opaque(1, 0));
    EXPECT_FALSE(map->opaque(2, 0));
    EXPECT_TRUE(map->opaque(2, 1));
}

// The recording fake that controller tests use answers like the real panel.
TEST(QtPanelWindow, TheRecordingFakeKeepsTheSameState) {
    QtPanelWindow real;
    quillabode::testing::RecordingPanelWindow fake(false, real.backingScaleFactor());
    // The casts give both pointers the one type that the braced list needs, so real and fake get
    // identical calls in the same order.
    for (PanelWindow* panel : {static_cast<PanelWindow*>(&real), static_cast<PanelWindow*>(&fake)}) {
        panel->setFrame(Rect(40, 60, 208, 328));
        panel->orderFrontRegardless();
        panel->setIgnoresMouseEvents(true);
        panel->setInputRegion(square(4, 255));
    }
    EXPECT_EQ(fake.frame(), real.frame());
    EXPECT_EQ(fake.isVisible(), real.isVisible());
    EXPECT_EQ(fake.ignoresMouseEvents(), real.ignoresMouseEvents());
    EXPECT_EQ(fake.canBecomeKey(), real.canBecomeKey());
    EXPECT_EQ(fake.backingScaleFactor(), real.backingScaleFactor());
    // The log is compared before orderOut() below, so it holds just the four calls from the loop.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"setFrame {{40, 60}, {208, 328}}", "orderFrontRegardless",
                                                    "ignoresMouseEvents true", "setInputRegion map"}));
    fake.orderOut();
    real.orderOut();
    EXPECT_EQ(fake.isVisible(), real.isVisible());
}

TEST(QtPanelWindow, OnlyAPanelThatTakesKeysTakesTheKeyboard) {
    QtPanelWindow refusing;
    refusing.setFrame(Rect(100, 100, 120, 80));
    refusing.makeKeyAndOrderFront();
    EXPECT_TRUE(refusing.isVisible());
    // Activation arrives as an event, so pending events are handled first; otherwise the check
    // could pass merely because nothing had been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(refusing.isKeyWindow());

    QtPanelWindow keyed(QtPanelWindow::Keys::accepted);
    keyed.setFrame(Rect(300, 100, 120, 80));
    keyed.makeKeyAndOrderFront();
    EXPECT_TRUE(keyed.isVisible());
    // The window system grants activation some time after the request, so the test waits for it
    // instead of checking at once.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&keyed));
    EXPECT_TRUE(keyed.isKeyWindow());
    keyed.orderOut();
    QCoreApplication::processEvents();
    EXPECT_FALSE(keyed.isKeyWindow());
}
