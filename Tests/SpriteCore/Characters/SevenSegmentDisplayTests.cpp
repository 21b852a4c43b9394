#include "Characters/SevenSegmentDisplay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quillabode;

TEST(SevenSegmentDisplay, LitSegmentsPerDigit) {
    // Each digit lights the segments that draw it: 8 all seven, 1 the two on the right.
    EXPECT_EQ(SevenSegmentDisplay::litSegments('8').size(), 7u);
    EXPECT_EQ(SevenSegmentDisplay::litSegments('1'), (std::vector<int>{1, 2}));
    EXPECT_EQ(SevenSegmentDisplay::litSegments('7'), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(SevenSegmentDisplay::litSegments(':').empty());
    EXPECT_TRUE(SevenSegmentDisplay::litSegments('a').empty());
}

TEST(SevenSegmentDisplay, BadgeOfFourDigitsAndAColon) {
    // "25:00": T = 4 × 5 + 1 + 4 × 1.5 = 27 cells; in 60 × 18 at scale 2 a cell is floor(2 × min(2, 60/29)) / 2 = 2.
    const Rect rect(0, 0, 60, 18);
    EXPECT_DOUBLE_EQ(SevenSegmentDisplay::cellSize("25:00", rect, 2), 2);
    const auto cells = SevenSegmentDisplay::layout("25:00", rect, 2);
    ASSERT_EQ(cells.size(), 4u * 7 + 2);
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const auto& cell) { return cell.lit; }), 5 + 5 + 2 + 6 + 6);

    // Centred: x starts at floor(2 × (30 − 27)) / 2 = 3, y at floor(2 × (9 − 9)) / 2 = 0.
    // The "2" starts with its top segment at (3 + 2, 0 + 16).
    EXPECT_EQ(cells[0].rect, Rect(5, 16, 6, 2));
    EXPECT_TRUE(cells[0].lit);
    // The colon sits after the second digit and its 1.5-cell gap: x = 3 + 2 × (5 + 1.5) × 2 = 29; one cell wide.
    EXPECT_EQ(cells[14].rect, Rect(29, 4, 2, 2));
    EXPECT_EQ(cells[15].rect, Rect(29, 12, 2, 2));
    // The digit after the colon starts 1.5 cells later: its upper-right segment at x = 29 + 5 + 8.
    EXPECT_EQ(cells[17].rect, Rect(29 + 5 + 8, 10, 2, 6));
}

TEST(SevenSegmentDisplay, SnapsCellsToDevicePixels) {
    // At scale 2 a cell is a whole number of half points; at scale 1 of whole points.
    const Rect rect(0.3, 0.7, 61, 19.5);
    EXPECT_DOUBLE_EQ(SevenSegmentDisplay::cellSize("25:00", rect, 2), 2);
    EXPECT_DOUBLE_EQ(SevenSegmentDisplay::cellSize("25:00", rect, 1), 2);
    EXPECT_DOUBLE_EQ(SevenSegmentDisplay::cellSize("25:00", Rect(0, 0, 40, 18), 2), 1.0);
    EXPECT_DOUBLE_EQ(SevenSegmentDisplay::cellSize("25:00", Rect(0, 0, 40, 18), 1), 1.0);
    for (const auto& cell : SevenSegmentDisplay::layout("25:00", rect, 2)) {
        EXPECT_DOUBLE_EQ(cell.rect.minX() * 2, std::floor(cell.rect.minX() * 2));
        EXPECT_DOUBLE_EQ(cell.rect.minY() * 2, std::floor(cell.rect.minY() * 2));
    }
}

TEST(SevenSegmentDisplay, NothingWhenEmptyOrTooSmall) {
    EXPECT_TRUE(SevenSegmentDisplay::layout("", Rect(0, 0, 100, 20), 2).empty());
    // Less than one device pixel per cell: 27 + 2 cells in 14 points at scale 2 would be 0.48 points a cell.
    EXPECT_TRUE(SevenSegmentDisplay::layout("25:00", Rect(0, 0, 14, 18), 2).empty());
    EXPECT_FALSE(SevenSegmentDisplay::layout("25:00", Rect(0, 0, 15, 18), 2).empty());
    EXPECT_TRUE(SevenSegmentDisplay::layout("25:00", Rect(0, 0, 100, 4), 2).empty());
}

TEST(SevenSegmentDisplay, OtherCharactersTakeRoomButDrawNothing) {
    const auto plain = SevenSegmentDisplay::layout("1-1", Rect(0, 0, 100, 18), 1);
    EXPECT_EQ(plain.size(), 14u);
    // The second "1" starts two character widths and gaps after the first.
    const double c = SevenSegmentDisplay::cellSize("1-1", Rect(0, 0, 100, 18), 1);
    EXPECT_DOUBLE_EQ(plain[7].rect.minX() - plain[0].rect.minX(), 2 * 6.5 * c);
}
