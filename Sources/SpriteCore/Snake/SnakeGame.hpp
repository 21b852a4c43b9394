#pragma once

#include "Snake/SnakeSpeed.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace quillabode {

/// A cell of the board: column x grows rightwards, row y upwards, (0, 0) at the bottom left.
/// Also serves as an offset (a direction's delta).
struct SnakeCell {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const SnakeCell&) const = default;
};

struct SnakeCellHash {
    std::size_t operator()(const SnakeCell& cell) const;
};

enum class SnakeDirection { up, down, left, right };

SnakeCell delta(SnakeDirection direction);
/// True for up/down and left/right; false for a direction and itself.
bool isOpposite(SnakeDirection direction, SnakeDirection other);

enum class SnakeStatus { running, paused, gameOver, won };

/// The outcome of one step. Ordered: an outcome at or after `ate` ate or ended the game.
enum class SnakeStep { none, moved, ate, wallCollision, selfCollision, filledBoard };

/// Given the free cells (never empty, bottom row first, left to right), returns the one to put food on.
using SnakeFoodChooser = std::function<SnakeCell(const std::vector<SnakeCell>& freeCells)>;

/// A uniform choice from the system's random number generator.
SnakeFoodChooser randomFoodChooser();
/// A uniform choice from a generator started at seed: the same seed places the same food, for
/// replays and tests. Copies of the chooser share one sequence.
SnakeFoodChooser seededFoodChooser(std::uint64_t seed);

/// The rules of the game as a plain value: no time, drawing, keys or storage.
class SnakeGame {
public:
    static constexpr std::int64_t minSide = 8;
    static constexpr std::int64_t maxSide = 2048;
    static constexpr std::size_t maxQueuedTurns = 2;

    /// Each side is clamped to 8...2048; a four-cell snake lies in the middle row facing right.
    SnakeGame(std::int64_t columns, std::int64_t rows, const SnakeFoodChooser& chooseFood = randomFoodChooser());

    std::int64_t columns() const { return columns_; }
    std::int64_t rows() const { return rows_; }
    /// Head first, tail last; never empty.
    const std::deque<SnakeCell>& body() const { return body_; }
    SnakeDirection direction() const { return direction_; }
    /// Never on the body; none only when no cell is free.
    const std::optional<SnakeCell>& food() const { return food_; }
    std::int64_t score() const { return score_; }
    SnakeStatus status() const { return status_; }

    /// Queues a turn for a later step: true when queued. Refused when not running, when two turns
    /// wait, or when the turn repeats or reverses the last queued direction.
    bool turn(SnakeDirection direction);
    SnakeStep step(const SnakeFoodChooser& chooseFood = randomFoodChooser());
    void pauseForFocusLoss();
    void togglePause();
    /// True when the score is above best; a negative best counts as 0.
    bool beatsBest(std::int64_t best) const;

    /// The ramp: 0.18 s at score 0 down to 0.075 s from score 35.
    static double stepInterval(std::int64_t score);
    double stepInterval() const { return stepInterval(score_); }
    /// The time between steps at a chosen speed; with the speed-up the base interval shrinks in
    /// proportion to the ramp, never below SnakeSpeed::floorInterval.
    static double stepInterval(std::int64_t score, SnakeSpeed speed, bool rampAsEating);

    bool operator==(const SnakeGame&) const = default;

private:
    void placeFood(const SnakeFoodChooser& chooseFood);
    bool inside(SnakeCell cell) const;

    std::int64_t columns_;
    std::int64_t rows_;
    std::deque<SnakeCell> body_;
    SnakeDirection direction_ = SnakeDirection::right;
    std::optional<SnakeCell> food_;
    std::int64_t score_ = 0;
    SnakeStatus status_ = SnakeStatus::running;
    std::vector<SnakeDirection> turns_;
};

} // namespace quillabode
