/*
 * Runs the snake game on a grid whose first body cell is the head. Turns wait in a queue, and each
 * step takes at most one of them, tests the next cell for walls and body, then moves or grows the
 * snake. A bite raises the score and places new food through the caller's chooser; when no cell is
 * free the game is won. The step intervals are worked out from a score alone, apart from the
 * game's state.
 */
#include "Snake/SnakeGame.hpp"

#include <algorithm>
#include <memory>
#include <random>

namespace quillabode {

std::size_t SnakeCellHash::operator()(const SnakeCell& cell) const {
    // Unsigned values make negative coordinates and the overflow in the mixing wrap around, which
    // is undefined for signed arithmetic.
    const auto x = static_cast<std::uint64_t>(cell.x);
    const auto y = static_cast<std::uint64_t>(cell.y);
    return std::hash<std::uint64_t>()(x * 0x9E3779B97F4A7C15ULL ^ (y + 0x7F4A7C15ULL + (x << 6) + (x >> 2)));
}

SnakeCell delta(SnakeDirection direction) {
    switch (direction) {
    case SnakeDirection::up: return {0, 1};
    case SnakeDirection::down: return {0, -1};
    case SnakeDirection::left: return {-1, 0};
    case SnakeDirection::right: return {1, 0};
    }
    return {0, 0};
}

bool isOpposite(SnakeDirection direction, SnakeDirection other) {
    const SnakeCell a = delta(direction);
    const SnakeCell b = delta(other);
    return a.x == -b.x && a.y == -b.y;
}

namespace {

std::size_t uniformIndex(std::mt19937_64& engine, std::size_t count) {
    // The bounds are inclusive and count must be at least 1, as 0 - 1 would wrap to the largest
    // value. Food placement returns before it calls a chooser with an empty list.
    return static_cast<std::size_t>(std::uniform_int_distribution<std::uint64_t>(0, count - 1)(engine));
}

} // namespace

SnakeFoodChooser randomFoodChooser() {
    return [](const std::vector<SnakeCell>& freeCells) {
        // One engine per thread, seeded on first use and shared by the choosers this function
        // returns.
        thread_local std::mt19937_64 engine{std::random_device{}()};
        return freeCells[uniformIndex(engine, freeCells.size())];
    };
}

SnakeFoodChooser seededFoodChooser(std::uint64_t seed) {
    // Copies of the chooser share this engine, so they carry on one sequence instead of each
    // repeating it.
    auto engine = std::make_shared<std::mt19937_64>(seed);
    return [engine](const std::vector<SnakeCell>& freeCells) {
        return freeCells[uniformIndex(*engine, freeCells.size())];
    };
}

SnakeGame::SnakeGame(std::int64_t columns, std::int64_t rows, const SnakeFoodChooser& chooseFood)
    : columns_(std::clamp(columns, minSide, maxSide)), rows_(std::clamp(rows, minSide, maxSide)) {
    const std::int64_t cx = columns_ / 2;
    const std::int64_t cy = rows_ / 2;
    // The body runs left from the centre: on 10 columns the head is at x 5 and the tail at x 2.
    for (std::int64_t i = 0; i < 4; ++i)
        body_.push_back({cx - i, cy});
    placeFood(chooseFood);
}

bool SnakeGame::inside(SnakeCell cell) const {
    return cell.x >= 0 && cell.x < columns_ && cell.y >= 0 && cell.y < rows_;
}

void SnakeGame::placeFood(const SnakeFoodChooser& chooseFood) {
    // A bitmap of the board rather than a set: placing food happens on every bite of a snake that may
    // cover millions of cells.
    const auto width = static_cast<std::size_t>(columns_);
    std::vector<bool> occupied(width * static_cast<std::size_t>(rows_), false);
    for (const SnakeCell& cell : body_) {
        if (inside(cell)) occupied[static_cast<std::size_t>(cell.y) * width + static_cast<std::size_t>(cell.x)] = true;
    }
    std::vector<SnakeCell> freeCells;
    // The min keeps the unsigned subtraction from wrapping below zero.
    freeCells.reserve(occupied.size() - std::min(occupied.size(), body_.size()));
    // Free cells are listed row by row from y 0. A seeded chooser picks by index, so changing this
    // order changes its games.
    for (std::int64_t y = 0; y < rows_; ++y) {
        for (std::int64_t x = 0; x < columns_; ++x) {
            if (!occupied[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)])
                freeCells.push_back({x, y});
        }
    }
    if (freeCells.empty()) {
        // Missing food is how the step learns that the board is full.
        food_.reset();
        return;
    }
    // A chooser that answers a cell that is not free (or none at all) gets the first free cell: food
    // must never land on the snake or off the board.
    std::optional<SnakeCell> chosen;
    if (chooseFood) chosen = chooseFood(freeCells);
    if (chosen && inside(*chosen) &&
        !occupied[static_cast<std::size_t>(chosen->y) * width + static_cast<std::size_t>(chosen->x)]) {
        food_ = *chosen;
    } else {
        food_ = freeCells.front();
    }
}

bool SnakeGame::turn(SnakeDirection direction) {
    if (status_ != SnakeStatus::running) return false;
    if (turns_.size() >= maxQueuedTurns) return false;
    // Compared with the last queued turn, as that is the heading when this one takes effect.
    // Moving right, up and then left are both accepted, while left alone is refused as a reversal.
    const SnakeDirection reference = turns_.empty() ? direction_ : turns_.back();
    if (direction == reference || isOpposite(direction, reference)) return false;
    turns_.push_back(direction);
    return true;
}

SnakeStep SnakeGame::step(const SnakeFoodChooser& chooseFood) {
    if (status_ != SnakeStatus::running) return SnakeStep::none;
    if (!turns_.empty()) {
        direction_ = turns_.front();
        turns_.erase(turns_.begin());
    }
    const SnakeCell head = body_.front();
    const SnakeCell offset = delta(direction_);
    const SnakeCell next{head.x + offset.x, head.y + offset.y};

    // Both collision tests come before the body changes, so a lost game keeps the snake as it last
    // stood.
    if (!inside(next)) {
        status_ = SnakeStatus::gameOver;
        turns_.clear();
        return SnakeStep::wallCollision;
    }

    const bool eats = food_ && *food_ == next;
    // The tail leaves its cell in this same step unless the snake grows, so entering it is allowed.
    const auto checked = eats ? body_.end() : body_.end() - 1;
    // A snake of four circling in a 2 by 2 square steps onto its own tail cell at every move and
    // lives.
    if (std::find(body_.begin(), checked, next) != checked) {
        status_ = SnakeStatus::gameOver;
        turns_.clear();
        return SnakeStep::selfCollision;
    }

    body_.push_front(next);
    if (!eats) {
        body_.pop_back();
        return SnakeStep::moved;
    }
    ++score_;
    // Called after the new head is in the body, so the food cannot land under it.
    placeFood(chooseFood);
    if (!food_) {
        status_ = SnakeStatus::won;
        turns_.clear();
        return SnakeStep::filledBoard;
    }
    return SnakeStep::ate;
}

void SnakeGame::pauseForFocusLoss() {
    // Unlike the toggle, repeated calls never resume the game.
    if (status_ == SnakeStatus::running) status_ = SnakeStatus::paused;
}

void SnakeGame::togglePause() {
    if (status_ == SnakeStatus::running) {
        status_ = SnakeStatus::paused;
    } else if (status_ == SnakeStatus::paused) {
        status_ = SnakeStatus::running;
    }
}

// A negative best counts as 0, so a score of 0 never beats it.
bool SnakeGame::beatsBest(std::int64_t best) const { return score_ > std::max<std::int64_t>(best, 0); }

namespace {

constexpr double rampStart = 0.18;
constexpr double rampPerBite = 0.003;
constexpr std::int64_t rampBites = 35;

double ramp(std::int64_t score) {
    // Score 10 gives 0.18 - 0.03 = 0.15; from 35 bites on it stays at 0.075.
    return rampStart - rampPerBite * static_cast<double>(std::clamp<std::int64_t>(score, 0, rampBites));
}

} // namespace

double SnakeGame::stepInterval(std::int64_t score) { return ramp(score); }

double SnakeGame::stepInterval(std::int64_t score, SnakeSpeed speed, bool rampAsEating) {
    const double base = speed.baseInterval();
    if (!rampAsEating) return base;
    // Scales the ramp so that score 0 gives the speed's own base: a base of 0.12 at 35 bites gives
    // 0.075 * 0.12 / 0.18 = 0.05 before the floor. Without the ramp the base is returned as it is,
    // with no floor.
    const double interval = ramp(score) * base / rampStart;
    return interval < SnakeSpeed::floorInterval ? SnakeSpeed::floorInterval : interval;
}

} // namespace quillabode
