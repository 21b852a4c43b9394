/*
 * Pins the arithmetic that keeps pixel art sharp: a grid knows its canvas in art pixels, picks
 * heights where one art pixel covers whole device pixels, and snaps positions to that raster.
 * PixelArtwork builds on the grid to redraw a large image at canvas size and to shift a rectangle
 * onto device pixels. The light curves of CharacterMotion are sampled here as well. Many cases
 * feed NaN, infinity, zero or negative values, which must fall back to usable numbers.
 */
#include "Characters/ArtPixelGrid.hpp"
#include "Characters/CharacterMotion.hpp"
#include "Characters/PixelArtwork.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillabode;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(ArtPixelGrid, BuiltInGridsComeFromTheManifests) {
    EXPECT_EQ(ArtPixelGrid::zozed().canvas, (Size{120, 193}));
    EXPECT_EQ(ArtPixelGrid::vida().canvas, (Size{90, 119}));
    EXPECT_EQ(ArtPixelGrid::intern().canvas, (Size{73, 116}));
}

TEST(ArtPixelGrid, MeasuresACanvasFromASource) {
    EXPECT_EQ(ArtPixelGrid::fromSource({128, 224}, 8).canvas, (Size{16, 28}));
    // 3 / 8 and 2 / 8 would round to nothing, so each side is kept at 1 or more.
    EXPECT_EQ(ArtPixelGrid::fromSource({3, 2}, 8).canvas, (Size{1, 1}));
    // A block size that is zero, negative or NaN counts as 1, which leaves the source size as the
    // canvas.
    EXPECT_EQ(ArtPixelGrid::fromSource({12, 20}, 0).canvas, (Size{12, 20}));
    EXPECT_EQ(ArtPixelGrid::fromSource({12, 20}, -4).canvas, (Size{12, 20}));
    EXPECT_EQ(ArtPixelGrid::fromSource({12, 20}, kNaN).canvas, (Size{12, 20}));
    // Sides are repaired one by one: the NaN width becomes 1 while the height of 20 survives.
    EXPECT_EQ(ArtPixelGrid::fromSource({kNaN, 20}, 1).canvas, (Size{1, 20}));
}

TEST(ArtPixelGrid, SnapsToCrispHeights) {
    const ArtPixelGrid light = ArtPixelGrid::zozed(); // 193 rows
    struct Case {
        double request, fraction, scale, expected;
    };
    const Case cases[] = {
        {200, 1, 2, 193},                        // 2 device pixels per art pixel
        {320, 1, 2, 289.5},                      // 3 device pixels, unit 1.5
        {150, 1, 1, 140},                        // the crisp 193 is farther than the bound
        {1000, 1, 2, 600},                       // clamped to 600, which is nearer than the crisp 579
        {560, 1, 2, 579},                        // 6 device pixels per art pixel
        {100, 1, 2, 140},                        // clamped to 140 first
        {kInf, 1, 2, 289.5},                     // not finite: 320
        {kNaN, 1, 2, 289.5}, {320, 1, 0.5, 386}, // scale below 1 counts as 1
        {320, 1, kNaN, 386}, {320, 0, 1, 386},   // fraction not above 0 counts as 1
    };
    // The request is clamped to 140–600, then the nearest of both bounds and the crisp heights
    // between them wins. For 320 at scale 2, 640 / 193 is about 3.3, so 3 device pixels give 3 / 2
    // × 193 = 289.5.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(light.snappedVisibleHeight(c.request, c.fraction, c.scale), c.expected)
            << c.request << " at " << c.scale;

    // No whole number of device pixels fits between 140 and 600: the nearer bound wins, 140 on a tie.
    const ArtPixelGrid tall(Size{10, 2000});
    // One device pixel per art pixel would already need 2000 points, so only the bounds remain;
    // 370 lies exactly 230 from each.
    EXPECT_DOUBLE_EQ(tall.snappedVisibleHeight(200, 1, 1), 140);
    EXPECT_DOUBLE_EQ(tall.snappedVisibleHeight(500, 1, 1), 600);
    EXPECT_DOUBLE_EQ(tall.snappedVisibleHeight(370, 1, 1), 140);
}

TEST(ArtPixelGrid, UnitClampsAndSnapsUnlessContinuous) {
    const ArtPixelGrid light = ArtPixelGrid::zozed();
    EXPECT_DOUBLE_EQ(light.unit(320, 1, 2, false), 1.5);
    // In continuous mode the height is not snapped, but a NaN request still becomes 320.
    EXPECT_DOUBLE_EQ(light.unit(kNaN, 1, 2, true), 320.0 / 193);
    EXPECT_DOUBLE_EQ(light.unit(100, 1, 1, false), 140.0 / 193); // 100 → 140, nearest candidate
    EXPECT_DOUBLE_EQ(light.unit(900, 1, 2, false), 600.0 / 193); // 900 → 600
    // Continuous heights may go below 140, with 1 as the floor, so the unit stays above zero.
    EXPECT_DOUBLE_EQ(light.unit(0.5, 1, 2, true), 1.0 / 193);
    // The fraction is the visible share of the rows: 250 points spread over 96.5 rows, not 193.
    EXPECT_DOUBLE_EQ(light.unit(250, 0.5, 2, true), 250 / (0.5 * 193));
    EXPECT_DOUBLE_EQ(light.unit(250, 1, 0, true), light.unit(250, 1, 1, true));
}

TEST(ArtPixelGrid, SnapRoundsHalfAwayFromZero) {
    // The second argument is the step itself: 7.4 / 3 rounds to 2 steps, giving 6, while 7.5 / 3 =
    // 2.5 rounds up to 9.
    EXPECT_DOUBLE_EQ(ArtPixelGrid::snap(7.4, 3), 6);
    EXPECT_DOUBLE_EQ(ArtPixelGrid::snap(7.5, 3), 9);
    EXPECT_DOUBLE_EQ(ArtPixelGrid::snap(-7.5, 3), -9);
    // A step that is not a positive number counts as 1, so the value is still rounded to a whole
    // number.
    EXPECT_DOUBLE_EQ(ArtPixelGrid::snap(7.4, 0), 7);
    EXPECT_DOUBLE_EQ(ArtPixelGrid::snap(2.5, -1), 3);
    EXPECT_DOUBLE_EQ(ArtPixelGrid::snap(-2.5, kNaN), -3);
    // A value that is not finite becomes 0, so it cannot spread into later coordinates.
    EXPECT_DOUBLE_EQ(ArtPixelGrid::snap(kNaN, 3), 0);
    EXPECT_DOUBLE_EQ(ArtPixelGrid::snap(kInf, 3), 0);
    // For a point the second argument is device pixels per point, so the step is 1 / scale: 10.25
    // × 2 = 20.5 rounds to 21, giving 10.5.
    EXPECT_EQ(ArtPixelGrid::snap(Point{10.25, 3.75}, 2), (Point{10.5, 4}));
    EXPECT_EQ(ArtPixelGrid::snap(Point{10.25, kNaN}, 2), (Point{10.5, 0}));
    // Scales below 1 or not finite count as 1, hence whole points.
    for (double scale : {0.5, 0.0, kInf, kNaN})
        EXPECT_EQ(ArtPixelGrid::snap(Point{1.5, -1.5}, scale), (Point{2, -2}));
}

TEST(ArtPixelGrid, FitsTheCanvasIntoAView) {
    const ArtPixelGrid grid(Size{10, 20});
    // 100 × 100 bounds: height limits, k = 5; centred; x snapped to half points at scale 2.
    EXPECT_EQ(grid.rect(Rect(0, 0, 100, 100), 2, false), Rect(25, 0, 50, 100));
    // The centred x is 25.3; doubled it is 50.6, which rounds to 51 and gives 25.5. At scale 1 it
    // rounds to 25.
    EXPECT_EQ(grid.rect(Rect(0.3, 0, 100, 100), 2, true), Rect(25.5, 0, 50, 100));
    EXPECT_EQ(grid.rect(Rect(0.3, 0, 100, 100), 1, false), Rect(25, 0, 50, 100));
    // Zero-sized bounds give a zero-sized rectangle at the centre.
    EXPECT_EQ(grid.rect(Rect(40, 30, 0, 0), 2, false), Rect(40, 30, 0, 0));
    const Rect odd = grid.rect(Rect(kNaN, kNaN, 10, 10), 2, false);
    EXPECT_EQ(odd.origin, (Point{0, 0}));
}

TEST(CharacterMotion, LightCurves) {
    // Time runs through two dips, at 0.15 and 0.45, with full light before, between and after;
    // negative time counts as the start.
    EXPECT_DOUBLE_EQ(CharacterMotion::phaseLight(0, false), 0.97);
    EXPECT_DOUBLE_EQ(CharacterMotion::phaseLight(0.15, false), 0.18);
    EXPECT_DOUBLE_EQ(CharacterMotion::phaseLight(0.32, false), 0.97);
    EXPECT_DOUBLE_EQ(CharacterMotion::phaseLight(0.45, false), 0.18);
    EXPECT_DOUBLE_EQ(CharacterMotion::phaseLight(0.6, false), 0.97);
    EXPECT_DOUBLE_EQ(CharacterMotion::phaseLight(-1, false), 0.97);
    // With the flag set the light holds its resting value even at the bottom of a dip.
    EXPECT_DOUBLE_EQ(CharacterMotion::phaseLight(0.15, true), 0.97);

    // Only one dip here, and a NaN time gives the resting light.
    EXPECT_DOUBLE_EQ(CharacterMotion::completionLight(0.1, false), 0.97);
    EXPECT_DOUBLE_EQ(CharacterMotion::completionLight(0.15, false), 0.18);
    EXPECT_DOUBLE_EQ(CharacterMotion::completionLight(0.3, false), 0.97);
    EXPECT_DOUBLE_EQ(CharacterMotion::completionLight(kNaN, false), 0.97);
    EXPECT_DOUBLE_EQ(CharacterMotion::completionLight(0.2, true), 0.97);

    EXPECT_DOUBLE_EQ(CharacterMotion::pausedLight(0, false), 0.68);
    EXPECT_DOUBLE_EQ(CharacterMotion::pausedLight(0.5, false), 0.82);
    EXPECT_DOUBLE_EQ(CharacterMotion::pausedLight(-3, false), 0.68);
    EXPECT_DOUBLE_EQ(CharacterMotion::pausedLight(0.5, true), 0.68);
}

TEST(PixelArtwork, RedrawsAtTheCanvasSize) {
    // 960 × 1544 is exactly 8 times 120 × 193, so art pixel (3, 5) covers x 24–31 and y 40–47.
    RGBAImage big(960, 1544);
    // One art pixel = an 8 × 8 block; mark art pixel (3, 5).
    for (int y = 40; y < 48; ++y)
        for (int x = 24; x < 32; ++x)
            big.setPixel(x, y, RGBAPixel{255, 0, 0, 255});
    const RGBAImage redrawn = PixelArtwork::image(big, ArtPixelGrid::zozed());
    ASSERT_EQ(redrawn.width(), 120);
    ASSERT_EQ(redrawn.height(), 193);
    EXPECT_EQ(redrawn.pixel(3, 5), (RGBAPixel{255, 0, 0, 255}));
    // The neighbour must stay fully transparent: blending across block borders would leave some
    // red here.
    EXPECT_EQ(redrawn.pixel(4, 5).alpha, 0);
    EXPECT_TRUE(PixelArtwork::image(RGBAImage(), ArtPixelGrid::zozed()).isEmpty());
}

TEST(PixelArtwork, AlignsTheOriginOnDevicePixels) {
    const Rect rect(10, 10, 50, 80);
    EXPECT_EQ(PixelArtwork::aligned(rect, std::nullopt, 2), rect);
    // Shifting the origin leaves tiny rounding errors, so it is compared loosely, while the size
    // must come through unchanged.
    auto expectNear = [](const Rect& a, const Rect& b) {
        EXPECT_NEAR(a.minX(), b.minX(), 1e-9);
        EXPECT_NEAR(a.minY(), b.minY(), 1e-9);
        EXPECT_EQ(a.size, b.size);
    };
    // The point is where the rectangle's origin lands on screen. 100.3 snaps to 100.5 at scale 2,
    // and that difference of 0.2 is added to x.
    expectNear(PixelArtwork::aligned(rect, Point{100.3, 200.8}, 2), Rect(10.2, 10.2, 50, 80));
    expectNear(PixelArtwork::aligned(rect, Point{100.3, 200.8}, 1), Rect(9.7, 10.2, 50, 80));
    // In a window: the window's origin plus the rectangle's is what lands on the device pixel.
    EXPECT_EQ(PixelArtwork::alignedInWindow(rect, std::nullopt, 2), rect);
    // 90.3 + 10 and 190.8 + 10 give the same screen point as above, so the result must match as
    // well.
    expectNear(PixelArtwork::alignedInWindow(rect, Point{90.3, 190.8}, 2), Rect(10.2, 10.2, 50, 80));
}
