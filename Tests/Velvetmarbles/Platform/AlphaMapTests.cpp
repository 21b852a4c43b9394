/*
 * Checks how an alpha map turns an image into the rectangles that take the mouse. Most tests draw
 * a small picture as text, let drawn turn its characters into alpha bytes, and compare the map's
 * rectangles, given as x, y, width and height, with ones worked out by hand. One test instead
 * builds colour pixels and matching bytes from the same picture and expects the static and the
 * member form of opaqueRectangles to agree.
 */
#include "Platform/AlphaMap.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace quillabode;
using Rectangle = AlphaMap::Rectangle;

namespace {

// '#' opaque (255), '+' at the threshold (20), '*' just above it (21), anything else transparent.
AlphaMap drawn(std::initializer_list<std::string> rows, double pixelsPerPoint = 1) {
    std::vector<std::uint8_t> alpha;
    // The first row sets the width, so there must be one, and a single longer or shorter row would
    // leave a byte count that the constructor rejects.
    const int width = static_cast<int>(rows.begin()->size());
    for (const std::string& row : rows)
        for (char c : row)
            alpha.push_back(c == '#' ? 255 : c == '+' ? 20 : c == '*' ? 21 : 0);
    return AlphaMap(width, static_cast<int>(rows.size()), pixelsPerPoint, alpha);
}

} // namespace

TEST(AlphaMap, OpaqueMeansAlphaAboveTwenty) {
    const AlphaMap map = drawn({"+*#."});
    EXPECT_FALSE(map.opaque(0, 0));
    EXPECT_TRUE(map.opaque(1, 0));
    EXPECT_TRUE(map.opaque(2, 0));
    EXPECT_FALSE(map.opaque(3, 0));
    // Coordinates outside the map count as transparent and do not throw.
    EXPECT_FALSE(map.opaque(-1, 0));
    EXPECT_FALSE(map.opaque(4, 0));
    EXPECT_EQ(map.opaqueRectangles(1), (std::vector<Rectangle>{{1, 0, 2, 1}}));
}

TEST(AlphaMap, RowsWithTheSameRunsShareARectangle) {
    const AlphaMap ring = drawn({
        "......",
        ".####.",
        ".#..#.",
        ".#..#.",
        ".####.",
        "......",
    });
    // Rows 2 and 3 have the same two runs and share rectangles 2 high. Row 4 repeats row 1 but
    // does not touch it, so it gets its own.
    EXPECT_EQ(ring.opaqueRectangles(1), (std::vector<Rectangle>{
                                            {1, 1, 4, 1},
                                            {1, 2, 1, 2},
                                            {4, 2, 1, 2},
                                            {1, 4, 4, 1},
                                        }));
    EXPECT_TRUE(drawn({"...", "..."}).opaqueRectangles(1).empty());
    EXPECT_TRUE(AlphaMap().opaqueRectangles(2).empty());
}

TEST(AlphaMap, RectanglesFollowTheTargetScaleRoundingOutwards) {
    const AlphaMap map = drawn({".#.", "..."});
    EXPECT_EQ(map.opaqueRectangles(2), (std::vector<Rectangle>{{2, 0, 2, 2}}));
    // Drawn at 2 pixels per point, shown at 1: a half-covered pixel still takes the mouse.
    const AlphaMap fine = drawn({".#..", "....", "....", "...."}, 2);
    // Column 1 covers 0.5 to 1 at this scale and widens to 0 to 1. At 3 it covers 1.5 to 3 across
    // and 0 to 1.5 down, which widens to 1 to 3 and 0 to 2.
    EXPECT_EQ(fine.opaqueRectangles(1), (std::vector<Rectangle>{{0, 0, 1, 1}}));
    EXPECT_EQ(fine.opaqueRectangles(3), (std::vector<Rectangle>{{1, 0, 2, 2}}));
    // Asked again at a scale asked before, after another: the answer for that scale, not the last one kept.
    EXPECT_EQ(fine.opaqueRectangles(1), (std::vector<Rectangle>{{0, 0, 1, 1}}));
    // A map that has answered equals one that has not.
    EXPECT_EQ(fine, drawn({".#..", "....", "....", "...."}, 2));
}

TEST(AlphaMap, DrawnPixelsGiveTheRectanglesOfTheirAlpha) {
    // Rows in upper case repeat the alpha of the row above in other colours, so they are read, not compared.
    const std::vector<std::vector<std::string>> drawings{
        {"......", ".####.", ".#..#.", ".#..#.", ".####.", "......"},
        {"..##..", "..##..", "##..##", "##..##", "..##..", "..##.."},
        {".#.", "...", ".#.", ".#.", "#.#"},
        {"+*#.", "+*#.", "*+.#"},
        {"....", "...."},
        {"##", "HH", "HH", "##"},
    };
    for (const auto& rows : drawings) {
        const int width = static_cast<int>(rows.front().size());
        const int height = static_cast<int>(rows.size());
        // Two pixels more in every row, opaque, that the width leaves out.
        const std::size_t stride = static_cast<std::size_t>(width) + 2;
        // Were the extra columns read, runs reaching the right edge would grow and empty rows
        // would gain one.
        std::vector<std::uint32_t> pixels(stride * static_cast<std::size_t>(height), 0xFF00FF00u);
        std::vector<std::string> alpha;
        for (int y = 0; y < height; ++y) {
            std::string line;
            for (int x = 0; x < width; ++x) {
                const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                const bool other = c == 'H';
                line += other ? '#' : c;
                const std::uint32_t a = c == '#' || other ? 255 : c == '+' ? 20 : c == '*' ? 21 : 0;
                // Alpha sits in the top byte. The comparison yields 0 or 1, so a transparent pixel
                // is zero in colour as well.
                pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] =
                    (a << 24) | ((other ? 0x0000FFu : 0x00FF00u) * (a > 0));
            }
            alpha.push_back(line);
        }
        std::vector<std::uint8_t> bytes;
        for (const auto& line : alpha)
            for (char c : line)
                bytes.push_back(c == '#' ? 255 : c == '+' ? 20 : c == '*' ? 21 : 0);
        const AlphaMap map(width, height, 1, bytes);
        EXPECT_EQ(AlphaMap::opaqueRectangles(pixels.data(), stride, width, height), map.opaqueRectangles(1))
            << rows.front() << " …";
    }
    EXPECT_TRUE(AlphaMap::opaqueRectangles(nullptr, 0, 0, 0).empty());
}

TEST(AlphaMap, RejectsInconsistentSizes) {
    EXPECT_THROW(AlphaMap(2, 2, 1, std::vector<std::uint8_t>(3)), std::invalid_argument);
    // Minus one times minus one is 1, which matches the single byte, so a check of the count alone
    // would let these sizes through.
    EXPECT_THROW(AlphaMap(-1, -1, 1, std::vector<std::uint8_t>(1)), std::invalid_argument);
    EXPECT_THROW(AlphaMap(1, 1, 0, std::vector<std::uint8_t>(1)), std::invalid_argument);
    // NaN compares false with every number, so a test for zero or less would not catch it.
    EXPECT_THROW(AlphaMap(1, 1, std::numeric_limits<double>::quiet_NaN(), std::vector<std::uint8_t>(1)),
                 std::invalid_argument);
}
