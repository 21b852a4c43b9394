/*
 * Pins the numbers behind lining characters up along the bottom or right edge of the visible area.
 * Metrics turns a character height into a panel size, compactHeight and fittedHeights choose
 * heights whose panels fit, and frames places finished sizes from the corner. The tests share no
 * state, so their order does not matter.
 */
#include "Characters/ArrangeLayout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace quillabode;
using ArrangeLayout::Edge;
using ArrangeLayout::Metrics;

namespace {

// A character whose panel is (ratio × h + 32) wide and (h + 32) high at height h.
Metrics character(double height, double widthPerHeight) {
    // The added 32 has to equal the border that Metrics subtracts, otherwise widthPerHeight would
    // not come back as the canvas ratio.
    return Metrics(height, {height * widthPerHeight + 32, height + 32});
}

} // namespace

TEST(ArrangeLayout, EdgeRawValues) {
    EXPECT_EQ(ArrangeLayout::edgeFromString("right"), Edge::right);
    EXPECT_EQ(ArrangeLayout::edgeFromString("bottom"), Edge::bottom);
    // Matching is exact: a capital letter, a trailing space or an empty string gives no edge.
    for (const char* other : {"Right", "left", "", "bottom "})
        EXPECT_EQ(ArrangeLayout::edgeFromString(other), std::nullopt);
    EXPECT_EQ(toString(Edge::right), "right");
    EXPECT_EQ(toString(Edge::bottom), "bottom");
}

TEST(ArrangeLayout, MetricsFollowTheHeight) {
    const Metrics m(320, {272, 418});
    EXPECT_EQ(m.height, 320);
    EXPECT_EQ(m.canvasPerHeight, (Size{240.0 / 320, 386.0 / 320}));
    EXPECT_EQ(m.size(320), (Size{272, 418}));
    // Only the canvas scales while the border stays 32: 160 × 240 / 320 + 32 = 152 and 160 × 386 /
    // 320 + 32 = 225.
    EXPECT_EQ(m.size(160), (Size{152, 225}));
    // A panel smaller than its border and a height below 1.
    EXPECT_EQ(Metrics(0.5, {20, 40}).canvasPerHeight, (Size{0, 8}));
}

TEST(ArrangeLayout, CompactHeight) {
    const Rect large(0, 0, 2560, 1400);
    // 180 is the cap, and also the answer when there is nobody to measure.
    EXPECT_EQ(ArrangeLayout::compactHeight({}, large), 180);
    // A character already below the cap pulls the result down to its own height, because
    // compacting must not enlarge anyone.
    EXPECT_EQ(ArrangeLayout::compactHeight({character(150, 0.8)}, large), 150);
    EXPECT_EQ(ArrangeLayout::compactHeight({character(400, 0.8), character(300, 0.8)}, large), 180);

    // Three wide characters on a small screen: (800 − 4 × 12 − 3 × 32) ÷ 4.5.
    const std::vector<Metrics> three{character(300, 1.5), character(300, 1.5), character(300, 1.5)};
    const Rect small(0, 0, 800, 600);
    const double h = ArrangeLayout::compactHeight(three, small);
    EXPECT_DOUBLE_EQ(h, 656.0 / 4.5);
    // At that height the row exactly fills the width and the column fits the height.
    double row = 4 * ArrangeLayout::gap;
    // One compact height has to suit both edges, so the column is checked too: 48 + 3 × 177.8 is
    // about 581.
    double column = 4 * ArrangeLayout::gap;
    for (const Metrics& m : three) {
        row += m.size(h).width;
        column += m.size(h).height;
    }
    EXPECT_DOUBLE_EQ(row, 800);
    EXPECT_LE(column, 600);

    // Gaps and borders alone take 48 + 96 = 144 of the 100 points, so the quotient is negative and
    // the floor of 1 applies.
    EXPECT_EQ(ArrangeLayout::compactHeight(three, Rect(0, 0, 100, 100)), 1);
}

TEST(ArrangeLayout, CompactHeightNeverExceedsAnyCurrentHeight) {
    std::mt19937 random(11);
    // Heights start at 140, well above the floor of 1, so the lower and upper bounds below can
    // hold together.
    std::uniform_real_distribution<double> height(140, 600), ratio(0.3, 2.5), extent(300, 3000);
    for (int i = 0; i < 300; ++i) {
        std::vector<Metrics> characters;
        const int n = 1 + i % 3;
        for (int k = 0; k < n; ++k)
            characters.push_back(character(height(random), ratio(random)));
        const double h = ArrangeLayout::compactHeight(characters, Rect(0, 0, extent(random), extent(random)));
        EXPECT_GE(h, 1);
        EXPECT_LE(h, 180);
        for (const Metrics& m : characters)
            EXPECT_LE(h, m.height);
    }
}

TEST(ArrangeLayout, FittedHeightsOnlyShrink) {
    const Rect visible(0, 0, 1440, 875);
    const std::vector<Metrics> fitting{character(200, 0.7), character(250, 0.7)};
    EXPECT_EQ(ArrangeLayout::fittedHeights(fitting, Edge::bottom, visible), (std::vector<double>{200, 250}));
    EXPECT_TRUE(ArrangeLayout::fittedHeights({}, Edge::right, visible).empty());

    // Three tall characters up the right edge do not fit: one common factor brings them in.
    const std::vector<Metrics> tall{character(400, 0.7), character(300, 0.7), character(500, 0.7)};
    const std::vector<double> heights = ArrangeLayout::fittedHeights(tall, Edge::right, visible);
    ASSERT_EQ(heights.size(), 3u);
    // The factor is (875 − 4 × 12 − 3 × 32) ÷ 1200, about 0.609; borders and gaps do not shrink,
    // so they come off first.
    const double scale = heights[0] / 400;
    EXPECT_LT(scale, 1);
    EXPECT_DOUBLE_EQ(heights[1], 300 * scale);
    EXPECT_DOUBLE_EQ(heights[2], 500 * scale);
    double along = 4 * ArrangeLayout::gap;
    for (size_t i = 0; i < 3; ++i)
        along += tall[i].size(heights[i]).height;
    EXPECT_DOUBLE_EQ(along, 875);

    // Limited across: one very wide character along the bottom of a low screen.
    const std::vector<double> wide =
        ArrangeLayout::fittedHeights({character(500, 0.5)}, Edge::bottom, Rect(0, 0, 3000, 300));
    // The height pays for a gap above and below plus the border, leaving 244 of the requested 500.
    EXPECT_DOUBLE_EQ(wide[0], 300 - 24 - 32);

    // A screen with no room at all gives 0, never a negative height.
    EXPECT_EQ(ArrangeLayout::fittedHeights(tall, Edge::bottom, Rect(0, 0, 50, 50)), (std::vector<double>{0, 0, 0}));
}

TEST(ArrangeLayout, FramesLineUpFromTheBottomRightCorner) {
    const Rect visible(0, 0, 1000, 700);
    const std::vector<Size> sizes{{100, 120}, {80, 90}};
    // The last size takes the corner and earlier ones stack away from it: 1000 − 12 − 80 = 908,
    // then 908 − 12 − 100 = 796.
    EXPECT_EQ(ArrangeLayout::frames(sizes, Edge::bottom, visible),
              (std::vector<Rect>{Rect(796, 12, 100, 120), Rect(908, 12, 80, 90)}));
    // Each panel is flush with the right gap by its own width, and the first sits at 12 + 90 + 12
    // = 114.
    EXPECT_EQ(ArrangeLayout::frames(sizes, Edge::right, visible),
              (std::vector<Rect>{Rect(888, 114, 100, 120), Rect(908, 12, 80, 90)}));
    EXPECT_TRUE(ArrangeLayout::frames({}, Edge::bottom, visible).empty());
    // Too many run off the far side; nothing is clamped.
    const std::vector<Rect> crowded =
        ArrangeLayout::frames({{600, 100}, {600, 100}}, Edge::bottom, Rect(100, 50, 1000, 700));
    EXPECT_EQ(crowded[0].minX(), 100 + 1000 - 12 - 600 - 12 - 600);
    EXPECT_LT(crowded[0].minX(), 100);
}

TEST(ArrangeLayout, Progress) {
    // Half the duration gives 1 − 0.5⁴ = 0.9375, so the movement is fast at first and slows
    // towards the end.
    EXPECT_EQ(ArrangeLayout::progress(0.14, 0.28), 0.9375);
    EXPECT_EQ(ArrangeLayout::progress(0, 0.28), 0);
    EXPECT_EQ(ArrangeLayout::progress(-1, 0.28), 0);
    EXPECT_EQ(ArrangeLayout::progress(0.28, 0.28), 1);
    EXPECT_EQ(ArrangeLayout::progress(9, 0.28), 1);
    // A zero duration counts as finished, even at time 0, and so does a NaN time below; the
    // movement can then still end.
    EXPECT_EQ(ArrangeLayout::progress(0, 0), 1);
    EXPECT_EQ(ArrangeLayout::progress(0.1, 0), 1);
    EXPECT_EQ(ArrangeLayout::progress(std::numeric_limits<double>::quiet_NaN(), 0.28), 1);
}
