/*
 * Checks the two opposite conversions between a panel's frame and the screen point its art stands
 * on. The artwork rectangle is relative to the panel, and y grows upwards.
 */
#include "Characters/DesktopLayout.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace quillabode;

// x is 100 + 16 + 240 / 2 = 236 and y is 50 + 16 = 66.
TEST(DesktopLayout, AnchorIsTheArtsBottomCentreOnScreen) {
    EXPECT_EQ(DesktopLayout::anchor(Rect(100, 50, 272, 418), Rect(16, 16, 240, 386)), (Point{236, 66}));
}

TEST(DesktopLayout, FrameStandsTheArtOnTheAnchorAndClampsWithoutMargin) {
    const Rect visible(0, 0, 1440, 875);
    const Size size{272, 418};
    const Rect artwork(16, 16, 240, 386);
    // x is 500 - (16 + 120) = 364 and y is 300 - 16 = 284.
    EXPECT_EQ(DesktopLayout::frame(size, artwork, {500, 300}, visible), Rect(364, 284, 272, 418));
    // Pushed back inside, flush with the edges (no 8-point margin), not snapped.
    EXPECT_EQ(DesktopLayout::frame(size, artwork, {1430.25, 10}, visible), Rect(1168, 0, 272, 418));
    // Unclamped this would be x -125.5 and y 854; the limits are 0 and 875 - 418 = 457.
    EXPECT_EQ(DesktopLayout::frame(size, artwork, {10.5, 870}, visible), Rect(0, 457, 272, 418));
    EXPECT_EQ(DesktopLayout::frame(size, artwork, {700.5, 300.25}, visible), Rect(564.5, 284.25, 272, 418));
}

TEST(DesktopLayout, APanelLargerThanTheScreenKeepsItsLeftAndBottomEdgesOnIt) {
    const Rect visible(-1280, 100, 800, 600);
    EXPECT_EQ(DesktopLayout::frame({1000, 900}, Rect(16, 16, 968, 868), {-500, 400}, visible),
              Rect(-1280, 100, 1000, 900));
}

TEST(DesktopLayout, AnchorThenFrameGivesBackTheFrame) {
    std::mt19937 random(7);
    // Whole and half points, as snapped frames have.
    auto points = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random) / 2.0; };
    for (int i = 0; i < 500; ++i) {
        const Size size{points(80, 1400), points(80, 1400)};
        const Rect artwork(16, 16, size.width - 32, size.height - 32);
        const Rect start({points(-4000, 4000), points(-4000, 4000)}, size);
        // Negative insets grow the rectangle around the start frame, so clamping has nothing to
        // move and the round trip must be exact.
        const Rect visible = start.insetBy(-points(0, 1000), -points(0, 1000));
        EXPECT_EQ(DesktopLayout::frame(size, artwork, DesktopLayout::anchor(start, artwork), visible), start);
    }
}
