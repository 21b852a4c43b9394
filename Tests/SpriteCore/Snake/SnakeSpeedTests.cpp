/*
 * Checks the snake's pace against tables of expected values: the level SnakeSpeed holds, its base
 * interval, title and JSON form, and the step interval SnakeGame derives from score and level.
 * Levels outside 1 to 9 are clamped, not refused. The table tests go on after a failed row and
 * print that row's input. The ramp rows are computed from the base intervals, so a change to one
 * table usually means a change to the other.
 */
#include "Snake/SnakeGame.hpp"
#include "Snake/SnakeSpeed.hpp"

#include <gtest/gtest.h>
#include <limits>

using namespace quillabode;

namespace {
// The 64-bit limits serve as levels, deltas and scores, so clamping must hold even where plain
// addition would overflow, as in 3 plus the maximum.
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
} // namespace

TEST(SnakeSpeed, LevelsAreClampedAndNudgedWithinOneToNine) {
    struct Row {
        std::int64_t level, delta, expectedLevel, expectedNudged;
    };
    const Row rows[] = {
        {0, 0, 1, 1},  {12, 0, 9, 9},       {9, 1, 9, 9},        {1, -3, 1, 1},       {4, 2, 4, 6},
        {5, -1, 5, 4}, {int64Min, 0, 1, 1}, {int64Max, 0, 9, 9}, {3, int64Max, 3, 9}, {3, int64Min, 3, 1},
    };
    for (const Row& row : rows) {
        const SnakeSpeed speed(row.level);
        EXPECT_EQ(speed.level(), row.expectedLevel) << row.level;
        EXPECT_EQ(speed.nudged(row.delta).level(), row.expectedNudged) << row.level << " by " << row.delta;
    }
    EXPECT_EQ(SnakeSpeed::standard().level(), 4);
    EXPECT_EQ(SnakeSpeed().level(), 4);
}

TEST(SnakeSpeed, BaseIntervalsAndTitles) {
    struct Row {
        std::int64_t level;
        double interval;
        const char* title;
    };
    const Row rows[] = {
        {1, 0.26, "Slow"},  {2, 0.23, "Slow"},     {3, 0.205, "Normal"},   {4, 0.18, "Normal"},     {5, 0.15, "Fast"},
        {6, 0.125, "Fast"}, {7, 0.1, "Very fast"}, {8, 0.08, "Very fast"}, {9, 0.06, "Super fast"},
    };
    for (const Row& row : rows) {
        const SnakeSpeed speed(row.level);
        EXPECT_DOUBLE_EQ(speed.baseInterval(), row.interval) << row.level;
        EXPECT_EQ(speed.title(), row.title) << row.level;
    }
}

TEST(SnakeSpeed, EncodedAsAnObjectWithItsLevel) {
    EXPECT_EQ(SnakeSpeed(7).encode(), Json({{"level", 7}}));
    EXPECT_EQ(SnakeSpeed::decode(Json({{"level", 7}})), SnakeSpeed(7));
    // A whole number out of range is clamped, 40 giving 9, while a level of the wrong type or a
    // missing one gives no speed at all.
    EXPECT_EQ(SnakeSpeed::decode(Json({{"level", 40}})), SnakeSpeed(9));
    EXPECT_EQ(SnakeSpeed::decode(Json({{"level", "7"}})), std::nullopt);
    EXPECT_EQ(SnakeSpeed::decode(Json({{"level", 7.5}})), std::nullopt);
    EXPECT_EQ(SnakeSpeed::decode(Json::array({7})), std::nullopt);
    EXPECT_EQ(SnakeSpeed::decode(Json::object()), std::nullopt);
}

TEST(SnakeRamp, FallsWithTheScoreAndStopsAtThirtyFive) {
    struct Row {
        std::int64_t score;
        double interval;
    };
    // The interval is 0.18 - 0.003 * score with the score held between 0 and 35: 10 gives 0.15, 34
    // gives 0.078, and 35 or more gives 0.075.
    const Row rows[] = {{-5, 0.18},  {int64Min, 0.18}, {0, 0.18},    {1, 0.177},       {10, 0.15},
                        {34, 0.078}, {35, 0.075},      {100, 0.075}, {int64Max, 0.075}};
    for (const Row& row : rows) {
        EXPECT_NEAR(SnakeGame::stepInterval(row.score), row.interval, 1e-12) << row.score;
    }
}

TEST(SnakeRamp, IntervalAtASpeed) {
    struct Row {
        std::int64_t level;
        std::int64_t score;
        bool rampAsEating;
        double interval;
    };
    // With the speed-up the value is base * ramp / 0.18, but at least 0.045. Level 9 at score 14
    // gives 0.06 * 0.138 / 0.18 = 0.046, score 15 lands exactly on 0.045, and level 8 at score 35
    // would give 0.033 and is raised.
    const Row rows[] = {
        // Without the speed-up the level alone decides.
        {6, 0, false, 0.125},
        {6, 35, false, 0.125},
        {6, 1000, false, 0.125},
        {9, 100, false, 0.06},
        // With it, the base shrinks in proportion to the ramp.
        {1, 0, true, 0.26},
        {1, 35, true, 0.26 * 0.075 / 0.18},
        {1, 500, true, 0.26 * 0.075 / 0.18},
        {4, 0, true, 0.18},
        {4, 10, true, 0.15},
        {4, 35, true, 0.075},
        {4, -8, true, 0.18},
        {9, 0, true, 0.06},
        {9, 10, true, 0.05},
        // Never below the floor.
        {9, 14, true, 0.06 * (0.18 - 0.042) / 0.18},
        {9, 15, true, 0.045},
        {9, 35, true, 0.045},
        {8, 35, true, 0.045},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(SnakeGame::stepInterval(row.score, SnakeSpeed(row.level), row.rampAsEating), row.interval, 1e-12)
            << "level " << row.level << " score " << row.score << " ramp " << row.rampAsEating;
    }
    EXPECT_NEAR(SnakeGame::stepInterval(35, SnakeSpeed(1), true), 0.1083, 1e-4);
}
