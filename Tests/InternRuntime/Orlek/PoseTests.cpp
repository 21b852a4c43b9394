/*
 * Pins down how poses convert to and from their string names, and how an alpha mask yields visible
 * bounds and click hits. The helpers build a fully transparent mask and set single pixels, with
 * rows counted from the top. Bounds and points are fractions of the picture with y rising from the
 * bottom, so the expected values flip the rows.
 */
#include "Orlek/Pose.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillabode;
using namespace quillabode::orlek;

namespace {

AlphaMask mask(int width, int height) {
    return AlphaMask{width, height, std::vector<std::uint8_t>(std::size_t(width * height))};
}

void set(AlphaMask& m, int column, int row, std::uint8_t alpha) {
    m.alpha[std::size_t(row * m.width + column)] = alpha;
}

} // namespace

TEST(Pose, RawValuesRoundTripAndOnlyExactOnesMakeAPose) {
    for (Pose pose : allPoses())
        EXPECT_EQ(poseFromString(toString(pose)), pose);
    EXPECT_EQ(poseFromString("eat-almonds"), Pose::eatAlmonds);
    EXPECT_EQ(poseFromString("eat almonds"), std::nullopt);
    EXPECT_EQ(poseFromString("Idle"), std::nullopt);
    EXPECT_EQ(allPoses().size(), 10u);
    EXPECT_EQ(toString(allPoses()[1]), "idle-blink");
}

// Columns 2 to 6 of 10 give x 0.2 and width 0.5; lowest row 14 of 20 gives y 1 - 15/20 = 0.25.
TEST(Pose, VisibleBoundsCountOnlyAlphaAboveTwentyWithYFromTheBottom) {
    AlphaMask m = mask(10, 20);
    EXPECT_EQ(visibleBounds(m), Rect(0, 0, 1, 1));
    set(m, 0, 0, 20); // at the threshold: not visible
    EXPECT_EQ(visibleBounds(m), Rect(0, 0, 1, 1));
    set(m, 2, 5, 21);
    set(m, 6, 14, 255);
    // Columns 2…6, rows 5…14 (from the top) of a 10 × 20 picture.
    EXPECT_EQ(visibleBounds(m), Rect(0.2, 1 - 15.0 / 20, 0.5, 0.5));
    EXPECT_EQ(visibleBounds(AlphaMask{}), Rect(0, 0, 1, 1));
}

TEST(Pose, AClickOneArtPixelOffTheArtStillHitsAndTwoMiss) {
    AlphaMask m = mask(73, 116);
    set(m, 30, 50, 1);
    // Aims at a pixel's centre, so rounding cannot tip the click into its neighbour.
    auto at = [&](int column, int row) { return Point{(column + 0.5) / 73, 1 - (row + 0.5) / 116}; };
    EXPECT_TRUE(hitsArt(m, at(30, 50)));
    for (const auto& [dc, dr] : std::vector<std::pair<int, int>>{{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
        EXPECT_TRUE(hitsArt(m, at(30 + dc, 50 + dr))) << dc << "," << dr;
    // A diagonal neighbour counts as two steps away.
    for (const auto& [dc, dr] : std::vector<std::pair<int, int>>{{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {1, 1}})
        EXPECT_FALSE(hitsArt(m, at(30 + dc, 50 + dr))) << dc << "," << dr;
    EXPECT_FALSE(hitsArt(m, Point{-0.5, 0.5}));
    EXPECT_FALSE(hitsArt(m, Point{std::nan(""), 0.5}));
    EXPECT_FALSE(hitsArt(m, Point{1e300, 0.5}));
}
