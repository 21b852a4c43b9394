/*
 * Checks the integer geometry of a pixel clock: where the hands end for a given time, and which
 * pixels a line from the centre passes through. Angles are fractions of a turn clockwise from
 * twelve, and y grows downwards, so a hand pointing up has a smaller y than the centre. Expected
 * tips are worked out by hand, while the line tests add general properties checked over many end
 * points. Extreme 64-bit values, a NaN date and oversized lengths must all give defined results.
 */
#include "Clocks/PixelClockGeometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using namespace quillabode;

namespace {

constexpr PixelClockPoint center{10, 10};

// Tips are absolute positions for the shared centre (10, 10), an hour hand of length 4 and a
// minute hand of length 6.
struct HandsCase {
    std::int64_t hour;
    std::int64_t minute;
    PixelClockPoint hourTip;
    PixelClockPoint minuteTip;
};

} // namespace

TEST(PixelClockGeometry, HandsMatchTheWorkedTable) {
    // The hour hand moves on with the minutes. At 4:10 it stands at 125°: sin × 4 = 3.28 → 3 and
    // −cos × 4 = 2.29 → 2, giving (13, 12). The minute hand at 60° gives 5.2 → 5 and −3, so (15,
    // 7).
    const HandsCase cases[] = {
        {0, 0, {10, 6}, {10, 4}},  {12, 0, {10, 6}, {10, 4}}, {3, 0, {14, 10}, {10, 4}},   {4, 10, {13, 12}, {15, 7}},
        {6, 0, {10, 14}, {10, 4}}, {9, 45, {6, 8}, {4, 10}},  {12, 30, {11, 6}, {10, 16}}, {13, 75, {12, 7}, {16, 10}},
    };
    for (const auto& c : cases) {
        const auto hands = PixelClockGeometry::hands(c.hour, c.minute, center, 4, 6);
        EXPECT_EQ(hands.hour, c.hourTip) << c.hour << ":" << c.minute;
        EXPECT_EQ(hands.minute, c.minuteTip) << c.hour << ":" << c.minute;
    }
}

TEST(PixelClockGeometry, HoursAndMinutesOfAnySignAreReduced) {
    EXPECT_EQ(PixelClockGeometry::hands(13, 5, center, 4, 6), PixelClockGeometry::hands(1, 5, center, 4, 6));
    // Reduction goes upwards for negative values: −1 becomes 11 and −15 becomes 45, without
    // borrowing an hour.
    EXPECT_EQ(PixelClockGeometry::hands(-1, -15, center, 4, 6), PixelClockGeometry::hands(11, 45, center, 4, 6));
    // Minute 75 gives the minute hand of 15 without moving the hour.
    EXPECT_EQ(PixelClockGeometry::hands(2, 75, center, 4, 6), PixelClockGeometry::hands(2, 15, center, 4, 6));
    // INT64_MIN reduces to hour 4 and INT64_MAX to minute 7, so even the extremes must be reduced
    // without overflow.
    EXPECT_EQ(PixelClockGeometry::hands(INT64_MIN, INT64_MAX, center, 4, 6).hour,
              PixelClockGeometry::hands(4, 7, center, 4, 6).hour);
}

TEST(PixelClockGeometry, LengthsAreClampedAndRoundHalvesAwayFromZero) {
    EXPECT_EQ(PixelClockGeometry::endpoint(0.3, 0, center), center);
    EXPECT_EQ(PixelClockGeometry::endpoint(0.3, -7, center), center);
    // Lengths stop at 10000, so a quarter turn from x = 10 ends at 10010.
    EXPECT_EQ(PixelClockGeometry::endpoint(0.25, 50000, center), (PixelClockPoint{10010, 10}));
    // sin(30°) × 5 = 2.5 → 3 and sin(-30°) × 5 = -2.5 → -3, though the doubles land a hair below the half.
    EXPECT_EQ(PixelClockGeometry::endpoint(1.0 / 12, 5, {0, 0}).x, 3);
    EXPECT_EQ(PixelClockGeometry::endpoint(11.0 / 12, 5, {0, 0}).x, -3);
    // cos(120°) × 9 = -4.5 → -5.
    EXPECT_EQ(PixelClockGeometry::endpoint(1.0 / 3, 9, {0, 0}), (PixelClockPoint{8, 5}));
    EXPECT_EQ(PixelClockGeometry::endpoint(0.1, 5, {0, 0}), (PixelClockPoint{3, -4}));
}

TEST(PixelClockGeometry, HandsAtAnInstantUseTheZonesWallClock) {
    const auto berlin = TimeZone::named("Europe/Berlin");
    ASSERT_TRUE(berlin);
    // 2024-01-15 08:45 UTC is 09:45 in Berlin.
    const Date at = TimeZone::utc().date(2024, 1, 15, 8, 45, 30);
    EXPECT_EQ(PixelClockGeometry::hands(at, *berlin, center, 4, 6), PixelClockGeometry::hands(9, 45, center, 4, 6));
    // A NaN instant has no wall-clock time and is drawn as midnight.
    EXPECT_EQ(PixelClockGeometry::hands(Date{NAN}, *berlin, center, 4, 6),
              PixelClockGeometry::hands(0, 0, center, 4, 6));
}

TEST(PixelClockGeometry, LinesFollowTheBresenhamWalk) {
    using Points = std::vector<PixelClockPoint>;
    EXPECT_EQ(PixelClockGeometry::line({0, 0}, {3, 1}), (Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    EXPECT_EQ(PixelClockGeometry::line({0, 0}, {2, 1}), (Points{{0, 0}, {1, 0}, {2, 1}}));
    // Reversing the ends does not reverse the points. On a halfway tie the first step keeps the
    // starting row, so this walk passes (1, 1) where the forward one passes (1, 0).
    EXPECT_EQ(PixelClockGeometry::line({2, 1}, {0, 0}), (Points{{2, 1}, {1, 1}, {0, 0}}));
    EXPECT_EQ(PixelClockGeometry::line({0, 0}, {0, -3}), (Points{{0, 0}, {0, -1}, {0, -2}, {0, -3}}));
    EXPECT_EQ(PixelClockGeometry::line({5, 5}, {5, 5}), (Points{{5, 5}}));
    EXPECT_EQ(PixelClockGeometry::line({10, 10}, {10, 16}).size(), 7u);
}

TEST(PixelClockGeometry, EveryStepOfALineMovesToANeighbour) {
    for (std::int64_t x = -9; x <= 9; x += 3) {
        for (std::int64_t y = -9; y <= 9; y += 2) {
            const auto points = PixelClockGeometry::line({1, 2}, {x, y});
            ASSERT_EQ(points.front(), (PixelClockPoint{1, 2}));
            ASSERT_EQ(points.back(), (PixelClockPoint{x, y}));
            // The longer axis advances on every step, so the count is the larger span plus one for
            // the start. To (-9, -9) the spans are 10 and 11, giving 12 points.
            ASSERT_EQ(points.size(), static_cast<std::size_t>(std::max(std::abs(x - 1), std::abs(y - 2)) + 1));
            for (std::size_t i = 1; i < points.size(); ++i) {
                EXPECT_LE(std::abs(points[i].x - points[i - 1].x), 1);
                EXPECT_LE(std::abs(points[i].y - points[i - 1].y), 1);
                EXPECT_NE(points[i], points[i - 1]);
            }
        }
    }
}

TEST(PixelClockGeometry, HugeSpansGiveTheStartAlone) {
    // A span of 20000 is the longest that is drawn; one more returns only the start, which bounds
    // the size of the result.
    EXPECT_EQ(PixelClockGeometry::line({0, 0}, {20001, 0}).size(), 1u);
    EXPECT_EQ(PixelClockGeometry::line({0, 0}, {20000, 0}).size(), 20001u);
    // The distance between these ends does not fit in 64 signed bits, so the limit has to be
    // applied without overflowing.
    EXPECT_EQ(PixelClockGeometry::line({INT64_MIN, 0}, {INT64_MAX, 0}), (std::vector<PixelClockPoint>{{INT64_MIN, 0}}));
}

TEST(PixelClockGeometry, PointsHashByBothFields) {
    // The repeated (1, 2) merges only if equal points hash alike, while the swapped (2, 1) must
    // stay a separate element.
    std::unordered_set<PixelClockPoint> set{{1, 2}, {2, 1}, {1, 2}};
    EXPECT_EQ(set.size(), 2u);
}
