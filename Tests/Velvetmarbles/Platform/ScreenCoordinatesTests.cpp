/*
 * Checks the conversion between Qt's coordinates, where y grows downwards, and global points,
 * which start at the primary screen's bottom left with y growing upwards. The primary screen is
 * passed in, except in the last test, so the results do not depend on the machine's screens.
 */
#include "Platform/ScreenCoordinates.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

// The primary screen stands right of a taller screen, tops aligned, as Qt sees them.
const QRect primary(1920, 0, 1440, 900);
const QRect leftScreen(0, 0, 1920, 1080);

} // namespace

TEST(ScreenCoordinates, GlobalPointsStartAtThePrimaryScreensBottomLeft) {
    EXPECT_EQ(ScreenCoordinates::toGlobal(QRectF(primary), primary), Rect(0, 0, 1440, 900));
    // The left screen ends at Qt's y 1080, below the primary's bottom at 900, so its global y is
    // 900 − 1080 = −180.
    EXPECT_EQ(ScreenCoordinates::toGlobal(QRectF(leftScreen), primary), Rect(-1920, -180, 1920, 1080));
    // A panel at the primary screen's top left corner.
    EXPECT_EQ(ScreenCoordinates::toGlobal(QRectF(1920, 0, 200, 300), primary), Rect(0, 600, 200, 300));
    EXPECT_EQ(ScreenCoordinates::toGlobal(QPointF(1920, 900), primary), (Point{0, 0}));
    EXPECT_EQ(ScreenCoordinates::toGlobal(QPointF(100, 1080), primary), (Point{-1820, -180}));
}

TEST(ScreenCoordinates, RoundTrips) {
    const Rect rect(-1500.5, 12.25, 272, 418);
    EXPECT_EQ(ScreenCoordinates::toGlobal(ScreenCoordinates::toQt(rect, primary), primary), rect);
    EXPECT_EQ(ScreenCoordinates::toQt(Rect(0, 600, 200, 300), primary), QRectF(1920, 0, 200, 300));
    const Point point{-33.5, 1000};
    EXPECT_EQ(ScreenCoordinates::toGlobal(ScreenCoordinates::toQt(point, primary), primary), point);
}

TEST(ScreenCoordinates, WholePixelsRoundHalvesAwayFromZero) {
    // x is 1920 + 10.5 = 1930.5, rounded to 1931; y is 900 − (600 + 300) = 0.
    EXPECT_EQ(ScreenCoordinates::toQtPixels(Rect(10.5, 600, 200.5, 300), primary), QRect(1931, 0, 201, 300));
    // x is 1920 − 1930.5 = −10.5, which goes to −11 and not to −10.
    EXPECT_EQ(ScreenCoordinates::toQtPixels(Rect(-1930.5, 0, 10, 10), primary), QRect(-11, 890, 10, 10));
}

TEST(ScreenCoordinates, TheCurrentPrimaryScreenIsUsed) {
    const QRect current = ScreenCoordinates::primaryGeometry();
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(ScreenCoordinates::toGlobal(QRectF(current)), Rect(0, 0, current.width(), current.height()));
}
