/*
 * Maps a speed level to its step time and title through one table, and turns the level into JSON
 * and back. Every speed made from a number passes the constructor's clamp, which keeps the table
 * lookups in range.
 */
#include "Snake/SnakeSpeed.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace quillabode {

namespace {

struct Level {
    double baseInterval;
    const char* title;
};

constexpr std::array<Level, 9> levels = {{
    {0.26, "Slow"},
    {0.23, "Slow"},
    {0.205, "Normal"},
    {0.18, "Normal"},
    {0.15, "Fast"},
    {0.125, "Fast"},
    {0.1, "Very fast"},
    {0.08, "Very fast"},
    {0.06, "Super fast"},
}};

std::int64_t clampLevel(std::int64_t level) { return std::clamp(level, SnakeSpeed::minLevel, SnakeSpeed::maxLevel); }

} // namespace

SnakeSpeed::SnakeSpeed(std::int64_t level) : level_(clampLevel(level)) {}

// Level 1 sits at index 0, so level 4 reads levels[3], which is 0.18 s.
double SnakeSpeed::baseInterval() const { return levels[static_cast<std::size_t>(level_ - minLevel)].baseInterval; }

std::string SnakeSpeed::title() const { return levels[static_cast<std::size_t>(level_ - minLevel)].title; }

SnakeSpeed SnakeSpeed::nudged(std::int64_t delta) const {
    // Saturate first so a huge delta cannot overflow the sum.
    constexpr auto limit = std::numeric_limits<std::int64_t>::max() / 2;
    // From level 4, a delta of 10 gives 14, which the constructor brings down to 9.
    return SnakeSpeed(level_ + std::clamp(delta, -limit, limit));
}

Json SnakeSpeed::encode() const { return Json{{"level", level_}}; }

std::optional<SnakeSpeed> SnakeSpeed::decode(const Json& value) {
    const Json* level = json_read::member(value, "level");
    if (!level) return std::nullopt;
    const auto whole = json_read::int64(*level);
    if (!whole) return std::nullopt;
    return SnakeSpeed(*whole);
}

} // namespace quillabode
