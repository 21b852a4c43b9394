/*
 * Checks how a board area is turned into a grid of square cells, and how a screen is cut down for
 * the overlay. The layout is a chain: the art unit is snapped to whole backing pixels, eight units
 * make a tile, whole tiles give columns and rows, and the space left over is split to centre the
 * frame. Cell rectangles are then offsets from that frame's corner, so a slip early in the chain
 * shows in the later values.
 */
#include "Snake/SnakeBoardLayout.hpp"

#include <gtest/gtest.h>
#include <limits>

using namespace quillabode;

namespace {
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(SnakeBoardLayout, FitsWholeCellsAtWholeBackingPixels) {
    struct Row {
        const char* name;
        // The size, unit and scale go in; the fields after them are what the layout should answer.
        Size size;
        double unit, scale;
        double artUnit;
        std::int64_t columns, rows;
        Rect frame;
    };
    // Traced for unit 2.4 at scale 1: it snaps to 2, a tile is 16, 1000 / 16 gives 62 columns and
    // 600 / 16 gives 37 rows. The frame is 992 x 592, and half of the 8 points left over puts it
    // at 4, 4.
    const Row rows[] = {
        {"exact fit at scale 2", {1000, 600}, 2.5, 2, 2.5, 50, 30, {0, 0, 1000, 600}},
        // round(2.3 × 2) = 5 backing pixels.
        {"unit snapped at scale 2", {1000, 600}, 2.3, 2, 2.5, 50, 30, {0, 0, 1000, 600}},
        // round(2.25 × 2) = 4.5 → 5: halves go away from zero.
        {"half rounds up at scale 2", {1000, 600}, 2.25, 2, 2.5, 50, 30, {0, 0, 1000, 600}},
        {"unit snapped at scale 1", {1000, 600}, 2.4, 1, 2, 62, 37, {4, 4, 992, 592}},
        {"half rounds up at scale 1", {1000, 600}, 2.5, 1, 3, 41, 25, {8, 0, 984, 600}},
        {"scale 1 leftover centred", {1001, 605}, 2, 1, 2, 62, 37, {4, 6, 992, 592}},
        // 7 points left over at scale 2: 3.5 points is 7 backing pixels, kept exactly.
        {"scale 2 centring on half points", {1007, 600}, 2.5, 2, 2.5, 50, 30, {3.5, 0, 1000, 600}},
        // At scale 1 the same leftover snaps down to a whole point.
        {"scale 1 centring snaps down", {1007, 600}, 2.5, 1, 3, 41, 25, {11, 0, 984, 600}},
        {"zero unit counts as 2", {160, 160}, 0, 1, 2, 10, 10, {0, 0, 160, 160}},
        {"negative unit counts as 2", {160, 160}, -3, 1, 2, 10, 10, {0, 0, 160, 160}},
        {"NaN unit counts as 2", {160, 160}, notANumber, 1, 2, 10, 10, {0, 0, 160, 160}},
        {"infinite unit counts as 2", {160, 160}, infinity, 1, 2, 10, 10, {0, 0, 160, 160}},
        {"scale 0.5 counts as 1", {160, 160}, 2.4, 0.5, 2, 10, 10, {0, 0, 160, 160}},
        {"NaN scale counts as 1", {160, 160}, 2.4, notANumber, 2, 10, 10, {0, 0, 160, 160}},
        {"tiny unit is one backing pixel", {160, 160}, 0.1, 2, 0.5, 40, 40, {0, 0, 160, 160}},
        {"smaller than a tile", {15, 16}, 2, 1, 2, 0, 1, {7, 0, 0, 16}},
        {"negative size", {-100, 160}, 2, 1, 2, 0, 10, {0, 0, 0, 160}},
        {"NaN and infinite sizes", {notANumber, infinity}, 2, 1, 2, 0, 0, {0, 0, 0, 0}},
        {"huge size capped at 2048 cells", {1e9, 40000}, 2, 1, 2, 2048, 2048, {0.5e9 - 16384, 3616, 32768, 32768}},
        {"unit too large for any cell", {1000, 600}, 1e308, 1, 1e308, 0, 0, {500, 300, 0, 0}},
        {"huge unit at scale 2", {1000, 600}, 1e300, 2, 1e300, 0, 0, {500, 300, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SnakeBoardLayout layout(row.size, row.unit, row.scale);
        EXPECT_DOUBLE_EQ(layout.artUnit, row.artUnit);
        // Multiplying by 8 adds no rounding, so the tile can be compared exactly; for unit 1e308
        // both sides overflow to infinity, while the frame must stay finite.
        EXPECT_EQ(layout.tile, 8 * row.artUnit);
        EXPECT_EQ(layout.columns, row.columns);
        EXPECT_EQ(layout.rows, row.rows);
        EXPECT_EQ(layout.frame, row.frame) << toString(layout.frame);
    }
}

TEST(SnakeBoardLayout, CellRectanglesStartAtTheBottomLeftOfTheFrame) {
    const SnakeBoardLayout layout({1007, 600}, 2.5, 2);
    EXPECT_EQ(layout.rect({0, 0}), (Rect{3.5, 0, 20, 20}));
    // 49 × 20 = 980 to the right of the frame's left edge at 3.5, and 29 × 20 = 580 up.
    EXPECT_EQ(layout.rect({49, 29}), (Rect{3.5 + 980, 580, 20, 20}));
    EXPECT_EQ(layout.rect({2, 1}), (Rect{43.5, 20, 20, 20}));
    // At scale 1 the same area takes 3-point pixels: a 24-point tile.
    const SnakeBoardLayout single({1007, 600}, 2.5, 1);
    EXPECT_EQ(single.rect({1, 1}), (Rect{35, 24, 24, 24}));
}

// The result keeps the screen's origin and width; its height is the visible top minus the screen's
// bottom, held between 0 and the screen's height. For the second screen that is 230 + 1020 - 200 =
// 1050.
TEST(SnakeBoardLayout, OverlayCoversTheScreenUpToTheTopOfItsVisibleFrame) {
    struct Row {
        const char* name;
        Rect screen, visible, expected;
    };
    const Row rows[] = {
        {"top panel and bottom dock", {0, 0, 1440, 900}, {0, 70, 1440, 805}, {0, 0, 1440, 875}},
        {"visible top above the screen", {0, 0, 1440, 900}, {0, 0, 1440, 1000}, {0, 0, 1440, 900}},
        {"visible top below the screen", {0, 100, 800, 600}, {0, 0, 800, 50}, {0, 100, 800, 0}},
        {"second screen to the left", {-1920, 200, 1920, 1080}, {-1900, 230, 1880, 1020}, {-1920, 200, 1920, 1050}},
        {"nothing hidden", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SnakeBoardLayout::overlayFrame(row.screen, row.visible), row.expected);
    }
}
