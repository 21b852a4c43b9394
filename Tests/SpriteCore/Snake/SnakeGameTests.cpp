/*
 * Plays the snake game through its public calls and checks the rules of turning, moving, eating,
 * ending and pausing. turn queues a direction, step takes one from the queue, moves the head and
 * answers with a SnakeStep, and the status decides whether either call has an effect. Food comes
 * from a chooser that is handed the free cells, at construction and again when food is eaten, so
 * the tests steer it with predictable choosers. Many expectations rest on the starting snake of an
 * 8 x 8 board: four cells in row 4, head at x = 4, facing right.
 */
#include "Snake/SnakeGame.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace quillabode;

namespace {

using D = SnakeDirection;

/// Always the first free cell: food placement becomes predictable.
SnakeCell firstFree(const std::vector<SnakeCell>& cells) { return cells.front(); }

/// Puts food at a chosen cell when it is free, else on the first free cell.
SnakeFoodChooser foodAt(SnakeCell wanted) {
    return [wanted](const std::vector<SnakeCell>& cells) {
        for (const SnakeCell& cell : cells) {
            if (cell == wanted) return cell;
        }
        // front() needs a non-empty list, so this chooser suits calls with at least one free cell.
        return cells.front();
    };
}

std::vector<SnakeCell> bodyOf(const SnakeGame& game) { return {game.body().begin(), game.body().end()}; }

} // namespace

TEST(SnakeDirection, DeltasAndOpposites) {
    EXPECT_EQ(delta(D::up), (SnakeCell{0, 1}));
    EXPECT_EQ(delta(D::down), (SnakeCell{0, -1}));
    EXPECT_EQ(delta(D::left), (SnakeCell{-1, 0}));
    EXPECT_EQ(delta(D::right), (SnakeCell{1, 0}));
    const D all[] = {D::up, D::down, D::left, D::right};
    for (D a : all) {
        for (D b : all) {
            const bool expected = (a == D::up && b == D::down) || (a == D::down && b == D::up) ||
                                  (a == D::left && b == D::right) || (a == D::right && b == D::left);
            EXPECT_EQ(isOpposite(a, b), expected) << static_cast<int>(a) << " " << static_cast<int>(b);
        }
    }
}

// The order of the enumerators is part of the contract: one comparison with ate separates a plain
// move from eating and the ways a game ends, so a new outcome has to go on the right side of ate.
TEST(SnakeGame, StepOutcomesAreOrderedFromAteOnwards) {
    EXPECT_LT(SnakeStep::moved, SnakeStep::ate);
    EXPECT_GE(SnakeStep::wallCollision, SnakeStep::ate);
    EXPECT_GE(SnakeStep::selfCollision, SnakeStep::ate);
    EXPECT_GE(SnakeStep::filledBoard, SnakeStep::ate);
}

// Sides are held to 8 through 2048, and the head goes at half of each by integer division: 9 x 11
// gives (4, 5). At the smallest width of 8 the head is at x = 4 and the tail at x = 1, so the four
// cells still fit.
TEST(SnakeGame, BoardSidesAreClampedAndTheSnakeStartsInTheMiddle) {
    struct Row {
        std::int64_t columns, rows;
        std::int64_t expectedColumns, expectedRows;
        SnakeCell head;
    };
    const Row rows[] = {
        {3, 5000, 8, 2048, {4, 1024}},
        {8, 8, 8, 8, {4, 4}},
        {9, 11, 9, 11, {4, 5}},
        {-100, 0, 8, 8, {4, 4}},
        {INT64_MAX, INT64_MIN, 2048, 8, {1024, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.columns) + " x " + std::to_string(row.rows));
        const SnakeGame game(row.columns, row.rows, firstFree);
        EXPECT_EQ(game.columns(), row.expectedColumns);
        EXPECT_EQ(game.rows(), row.expectedRows);
        const std::vector<SnakeCell> expected = {
            row.head, {row.head.x - 1, row.head.y}, {row.head.x - 2, row.head.y}, {row.head.x - 3, row.head.y}};
        EXPECT_EQ(bodyOf(game), expected);
        EXPECT_EQ(game.direction(), D::right);
        EXPECT_EQ(game.score(), 0);
        EXPECT_EQ(game.status(), SnakeStatus::running);
    }
}

TEST(SnakeGame, TheChooserSeesEveryFreeCellInBoardOrder) {
    std::vector<SnakeCell> seen;
    const SnakeGame game(8, 8, [&](const std::vector<SnakeCell>& cells) {
        seen = cells;
        return cells[10];
    });
    ASSERT_EQ(seen.size(), 60u);
    EXPECT_EQ(seen.front(), (SnakeCell{0, 0}));
    EXPECT_EQ(seen[1], (SnakeCell{1, 0}));
    EXPECT_EQ(seen[8], (SnakeCell{0, 1}));
    EXPECT_EQ(seen.back(), (SnakeCell{7, 7}));
    const std::set<std::pair<std::int64_t, std::int64_t>> body = {{1, 4}, {2, 4}, {3, 4}, {4, 4}};
    for (const SnakeCell& cell : seen)
        EXPECT_FALSE(body.count({cell.x, cell.y})) << cell.x << "," << cell.y;
    // Index 10 is (2, 1): the eight cells of row 0 come first, then x = 0, 1, 2 of row 1.
    EXPECT_EQ(game.food(), seen[10]);
}

// The game checks what a chooser returns instead of relying on it: a cell under the snake or off
// the board gives the same result as having no chooser, the first free cell.
TEST(SnakeGame, AChooserAnswerThatIsNotFreeFallsBackToTheFirstFreeCell) {
    const SnakeFoodChooser answers[] = {
        [](const std::vector<SnakeCell>&) {
            return SnakeCell{4, 4};
        }, // the head
        [](const std::vector<SnakeCell>&) {
            return SnakeCell{1, 4};
        }, // the tail
        [](const std::vector<SnakeCell>&) {
            return SnakeCell{-1, 0};
        }, // off the board
        [](const std::vector<SnakeCell>&) {
            return SnakeCell{8, 8};
        }, // off the board
        [](const std::vector<SnakeCell>&) {
            return SnakeCell{INT64_MAX, INT64_MIN};
        },
        SnakeFoodChooser(), // no chooser at all
    };
    for (const auto& chooser : answers) {
        const SnakeGame game(8, 8, chooser);
        EXPECT_EQ(game.food(), (SnakeCell{0, 0}));
    }
}

TEST(SnakeGame, RandomFoodIsNeverOnTheSnake) {
    for (int i = 0; i < 50; ++i) {
        const SnakeGame game(8, 8);
        ASSERT_TRUE(game.food());
        const SnakeCell food = *game.food();
        EXPECT_TRUE(food.x >= 0 && food.x < 8 && food.y >= 0 && food.y < 8);
        EXPECT_FALSE(food.y == 4 && food.x >= 1 && food.x <= 4) << food.x << "," << food.y;
    }
}

TEST(SnakeFoodChooser, ASeedRepeatsItsChoicesAndCopiesShareOneSequence) {
    std::vector<SnakeCell> cells;
    for (std::int64_t x = 0; x < 100; ++x)
        cells.push_back({x, 0});
    // Draws 20 picks, taking b on even turns and a on odd ones, so two choosers that share state
    // give the same run as one used alone.
    auto draw = [&](const SnakeFoodChooser& a, const SnakeFoodChooser& b) {
        std::vector<std::int64_t> picks;
        for (int i = 0; i < 20; ++i)
            picks.push_back((i % 2 ? a : b)(cells).x);
        return picks;
    };
    const auto seven = seededFoodChooser(7);
    const auto once = draw(seven, seven);
    const auto again = seededFoodChooser(7);
    const auto copy = again;
    // If the copy had its own sequence, the picks would come in pairs, p0, p0, p1, p1, and differ
    // from the run of a single chooser.
    EXPECT_EQ(draw(again, copy), once);
    EXPECT_NE(draw(seededFoodChooser(8), seededFoodChooser(8)), once);
    EXPECT_GT(std::set<std::int64_t>(once.begin(), once.end()).size(), 1u);
    for (std::int64_t pick : once)
        EXPECT_TRUE(pick >= 0 && pick < 100);
}

// The queue holds two turns at most. A new turn is compared with the last one queued, or with the
// current direction when the queue is empty, and is refused if it is the same or the opposite.
// That is why down then right is accepted while moving right: right is compared with down.
TEST(SnakeGame, TurnQueue) {
    // Each row: turns offered in order while moving right, and which were queued.
    struct Row {
        const char* name;
        std::vector<D> turns;
        std::vector<bool> accepted;
        std::vector<D> directionsAfterSteps;
    };
    const Row rows[] = {
        {"same direction", {D::right}, {false}, {D::right}},
        {"reversal", {D::left}, {false}, {D::right}},
        {"perpendicular", {D::up}, {true}, {D::up, D::up}},
        {"U-turn over two steps", {D::up, D::left}, {true, true}, {D::up, D::left, D::left}},
        {"third turn refused", {D::up, D::left, D::down}, {true, true, false}, {D::up, D::left, D::left}},
        {"second compared with the first", {D::up, D::down}, {true, false}, {D::up, D::up}},
        {"second repeats the first", {D::up, D::up}, {true, false}, {D::up, D::up}},
        {"second may equal the current direction", {D::down, D::right}, {true, true}, {D::down, D::right}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // On 20 x 20 the head starts at (10, 10) and the food is at (0, 0), so the few steps below
        // meet neither a wall nor food.
        SnakeGame game(20, 20, firstFree);
        for (std::size_t i = 0; i < row.turns.size(); ++i)
            EXPECT_EQ(game.turn(row.turns[i]), row.accepted[i]) << i;
        for (std::size_t i = 0; i < row.directionsAfterSteps.size(); ++i) {
            EXPECT_EQ(game.step(firstFree), SnakeStep::moved) << i;
            EXPECT_EQ(game.direction(), row.directionsAfterSteps[i]) << i;
        }
    }
}

TEST(SnakeGame, ATurnIsFreedFromTheQueueByTheStepThatTakesIt) {
    SnakeGame game(20, 20, firstFree);
    ASSERT_TRUE(game.turn(D::up));
    ASSERT_TRUE(game.turn(D::left));
    ASSERT_FALSE(game.turn(D::down));
    // This step takes up and frees a place. Down is now the opposite of the current direction, yet
    // it is accepted because the queued left comes in between.
    game.step(firstFree);
    EXPECT_TRUE(game.turn(D::down)); // compared with the queued left
}

TEST(SnakeGame, MovingShiftsTheBodyByOneCell) {
    SnakeGame game(8, 8, firstFree);
    EXPECT_EQ(game.step(firstFree), SnakeStep::moved);
    EXPECT_EQ(bodyOf(game), (std::vector<SnakeCell>{{5, 4}, {4, 4}, {3, 4}, {2, 4}}));
    EXPECT_EQ(game.score(), 0);
    EXPECT_EQ(game.food(), (SnakeCell{0, 0}));
}

TEST(SnakeGame, EnteringTheTailIsAllowedButAnyOtherBodyCellIsACollision) {
    // Grow to five cells first so a turn back into the body is possible.
    struct Row {
        const char* name;
        std::vector<D> turns;
        SnakeStep expected;
    };
    // Start (5 long after eating food placed right ahead): head (5,4) ... tail (1,4).
    const Row rows[] = {
        // A 2 x 2 loop with four cells: the head meets the cell its tail leaves.
        {"tail cell of a four-cell loop", {D::up, D::left, D::down}, SnakeStep::moved},
        // With five cells the same loop hits the second-to-last cell.
        {"body cell of a five-cell loop", {D::up, D::left, D::down}, SnakeStep::selfCollision},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        SnakeGame game(8, 8, foodAt({5, 4}));
        if (i == 1) {
            ASSERT_EQ(game.step(foodAt({0, 0})), SnakeStep::ate);
            ASSERT_EQ(game.body().size(), 5u);
        }
        SnakeStep result = SnakeStep::none;
        // With four cells the head goes (4, 5), (3, 5), (3, 4), and (3, 4) is the tail, which
        // leaves in the same step. With five the start is (5, 4), the path is (5, 5), (4, 5), (4,
        // 4), and (4, 4) is second to last, so it is still occupied.
        for (D direction : row.turns) {
            ASSERT_TRUE(game.turn(direction));
            result = game.step(foodAt({0, 0}));
            // After a collision the game is over and would refuse the next turn, failing the
            // ASSERT above.
            if (result != SnakeStep::moved) break;
        }
        EXPECT_EQ(result, row.expected);
        if (row.expected == SnakeStep::selfCollision) {
            EXPECT_EQ(game.status(), SnakeStatus::gameOver);
            EXPECT_EQ(game.body().size(), 5u);
        }
    }
}

TEST(SnakeGame, WallHit) {
    // Each row: the direction of every step from the start (a turn is queued when it differs); the
    // last step leaves the board.
    struct Row {
        const char* name;
        std::vector<D> steps;
    };
    const Row rows[] = {
        {"right wall", {D::right, D::right, D::right, D::right}},
        {"top wall", {D::up, D::up, D::up, D::up}},
        {"bottom wall", {D::down, D::down, D::down, D::down, D::down}},
        {"left wall", {D::up, D::left, D::left, D::left, D::left, D::left}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The food at (7, 0) lies off the four paths, so the snake neither grows nor scores on the
        // way to a wall.
        SnakeGame game(8, 8, foodAt({7, 0}));
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            if (row.steps[i] != game.direction()) {
                ASSERT_TRUE(game.turn(row.steps[i]));
            }
            if (i + 1 < row.steps.size()) {
                ASSERT_EQ(game.step(firstFree), SnakeStep::moved) << i;
                continue;
            }
            const auto body = bodyOf(game);
            EXPECT_EQ(game.step(firstFree), SnakeStep::wallCollision);
            EXPECT_EQ(bodyOf(game), body);
        }
        EXPECT_EQ(game.status(), SnakeStatus::gameOver);
        EXPECT_EQ(game.direction(), row.steps.back());
        EXPECT_EQ(game.score(), 0);
        EXPECT_EQ(game.food(), (SnakeCell{7, 0}));
    }
}

TEST(SnakeGame, AWallHitKeepsTheDequeuedTurnAndEmptiesTheQueue) {
    // Along the top row facing right, a queued up-then-left: the up turn leaves the board.
    auto alongTheTop = [] {
        SnakeGame game(8, 8, foodAt({0, 0}));
        EXPECT_TRUE(game.turn(D::up));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(game.step(firstFree), SnakeStep::moved);
        EXPECT_TRUE(game.turn(D::right));
        EXPECT_EQ(game.step(firstFree), SnakeStep::moved); // head (5, 7)
        EXPECT_TRUE(game.turn(D::up));
        return game;
    };
    SnakeGame twoQueued = alongTheTop();
    ASSERT_TRUE(twoQueued.turn(D::left));
    SnakeGame oneQueued = alongTheTop();
    const auto body = bodyOf(oneQueued);
    EXPECT_EQ(twoQueued.step(firstFree), SnakeStep::wallCollision);
    EXPECT_EQ(oneQueued.step(firstFree), SnakeStep::wallCollision);
    // The turn is applied before the wall is tested, so the direction is up and not the right of
    // the step before.
    EXPECT_EQ(twoQueued.direction(), D::up);
    EXPECT_EQ(bodyOf(twoQueued), body);
    // Equal values means equal queues: the left turn left over was dropped.
    EXPECT_EQ(twoQueued, oneQueued);
}

TEST(SnakeGame, TerminalStatesAreInert) {
    SnakeGame game(8, 8, foodAt({0, 0}));
    // Three steps take the head from x = 4 to 7; the fourth hits the right wall.
    for (int i = 0; i < 4; ++i)
        game.step(firstFree);
    ASSERT_EQ(game.status(), SnakeStatus::gameOver);
    const SnakeGame before = game;
    EXPECT_EQ(game.step(firstFree), SnakeStep::none);
    EXPECT_FALSE(game.turn(D::up));
    game.togglePause();
    game.pauseForFocusLoss();
    EXPECT_EQ(game, before);
}

TEST(SnakeGame, Pausing) {
    SnakeGame game(8, 8, foodAt({0, 0}));
    ASSERT_TRUE(game.turn(D::up));
    game.pauseForFocusLoss();
    EXPECT_EQ(game.status(), SnakeStatus::paused);
    const SnakeGame paused = game;
    EXPECT_EQ(game.step(firstFree), SnakeStep::none);
    EXPECT_FALSE(game.turn(D::left));
    // Losing focus while paused must leave the game paused, unlike togglePause, which would set it
    // running.
    game.pauseForFocusLoss();
    EXPECT_EQ(game, paused); // nothing moved, the queued turn stayed
    game.togglePause();
    EXPECT_EQ(game.status(), SnakeStatus::running);
    EXPECT_EQ(game.step(firstFree), SnakeStep::moved);
    EXPECT_EQ(game.direction(), D::up); // the turn queued before the pause
    game.togglePause();
    EXPECT_EQ(game.status(), SnakeStatus::paused);
}

TEST(SnakeGame, EatingGrowsTheSnakeAndPlacesNewFood) {
    SnakeGame game(8, 8, foodAt({5, 4}));
    EXPECT_EQ(game.step(foodAt({2, 2})), SnakeStep::ate);
    EXPECT_EQ(game.score(), 1);
    EXPECT_EQ(bodyOf(game), (std::vector<SnakeCell>{{5, 4}, {4, 4}, {3, 4}, {2, 4}, {1, 4}}));
    EXPECT_EQ(game.food(), (SnakeCell{2, 2}));
    // The new head counts as occupied when the food is placed.
    SnakeGame other(8, 8, foodAt({5, 4}));
    // The head has just moved onto (5, 4), so foodAt doesn't find it among the free cells and
    // falls back to (0, 0).
    EXPECT_EQ(other.step(foodAt({5, 4})), SnakeStep::ate);
    EXPECT_EQ(other.food(), (SnakeCell{0, 0}));
}

TEST(SnakeGame, FillingTheBoardWins) {
    // A closed path through every cell of 8 x 8: column 0 downwards, then rows 0...7 back and forth
    // over columns 1...7. Row 4 runs rightwards through the starting snake, tail to head.
    std::vector<SnakeCell> cycle;
    for (std::int64_t y = 7; y >= 0; --y)
        cycle.push_back({0, y});
    for (std::int64_t y = 0; y < 8; ++y) {
        // Even rows run x = 1 to 7 and odd rows 7 to 1, so each row starts right above the end of
        // the one before, and row 7 ends at (1, 7), next to the path's start at (0, 7).
        for (std::int64_t i = 1; i < 8; ++i)
            cycle.push_back({y % 2 == 0 ? i : 8 - i, y});
    }
    ASSERT_EQ(cycle.size(), 64u);
    // A cell missing from the path would give 64, one past the end of isFree; the path covers the
    // whole board, so that doesn't happen for board cells.
    auto indexOf = [&](SnakeCell cell) {
        return static_cast<std::size_t>(std::find(cycle.begin(), cycle.end(), cell) - cycle.begin());
    };
    // The snake follows the path, so the free cells are one stretch of it: food goes on its first cell,
    // right ahead of the head.
    const SnakeFoodChooser ahead = [&](const std::vector<SnakeCell>& cells) {
        std::vector<bool> isFree(64, false);
        for (const SnakeCell& cell : cells)
            isFree[indexOf(cell)] = true;
        for (std::size_t i = 0; i < 64; ++i) {
            // (i + 63) % 64 is the cell before i, with 0 wrapping to 63 and no unsigned underflow.
            // A free cell after an occupied one is the cell just ahead of the head.
            if (isFree[i] && !isFree[(i + 63) % 64]) return cycle[i];
        }
        return cells.front();
    };

    SnakeGame game(8, 8, ahead);
    ASSERT_EQ(game.food(), (SnakeCell{5, 4}));
    SnakeStep result = SnakeStep::none;
    for (int bite = 0; bite < 60; ++bite) {
        const SnakeCell head = game.body().front();
        const SnakeCell next = cycle[(indexOf(head) + 1) % 64];
        for (D direction : {D::up, D::down, D::left, D::right}) {
            if (SnakeCell{head.x + delta(direction).x, head.y + delta(direction).y} == next &&
                direction != game.direction()) {
                ASSERT_TRUE(game.turn(direction)) << bite;
            }
        }
        result = game.step(ahead);
        // Bites 0 to 58 leave a free cell for new food; bite 59 takes the last one, so the outcome
        // is filledBoard instead of ate.
        ASSERT_EQ(result, bite < 59 ? SnakeStep::ate : SnakeStep::filledBoard) << bite;
    }
    EXPECT_EQ(game.status(), SnakeStatus::won);
    EXPECT_FALSE(game.food());
    EXPECT_EQ(game.score(), 8 * 8 - 4);
    EXPECT_EQ(game.body().size(), 64u);
    EXPECT_EQ(game.step(ahead), SnakeStep::none);
    EXPECT_FALSE(game.turn(D::up));
    game.togglePause();
    EXPECT_EQ(game.status(), SnakeStatus::won);
}

// A new best must be strictly higher, and a negative best counts as 0: a score of 0 doesn't beat
// -3, while 1 beats 0 but not 1.
TEST(SnakeGame, BeatsBest) {
    SnakeGame game(8, 8, foodAt({5, 4}));
    EXPECT_FALSE(game.beatsBest(-3));
    EXPECT_FALSE(game.beatsBest(0));
    ASSERT_EQ(game.step(firstFree), SnakeStep::ate);
    EXPECT_TRUE(game.beatsBest(-3));
    EXPECT_TRUE(game.beatsBest(0));
    EXPECT_FALSE(game.beatsBest(1));
    EXPECT_FALSE(game.beatsBest(INT64_MAX));
    EXPECT_TRUE(game.beatsBest(INT64_MIN));
}

TEST(SnakeGame, ItsIntervalFollowsItsScore) {
    SnakeGame game(8, 8, foodAt({5, 4}));
    EXPECT_DOUBLE_EQ(game.stepInterval(), 0.18);
    ASSERT_EQ(game.step(foodAt({6, 4})), SnakeStep::ate);
    ASSERT_EQ(game.step(foodAt({0, 0})), SnakeStep::ate);
    // Two bites take 0.006 s off the starting 0.18. The value may carry rounding error, hence the
    // tolerance.
    EXPECT_NEAR(game.stepInterval(), 0.174, 1e-12);
}
