/*
 * Reads and writes the snake's settings through defaults_, with a fallback for each missing value.
 * Numbers are clamped on reading as well as on writing, so an out-of-range value already stored
 * does not reach the game. Each setter writes first and then calls changed(), so that a listener
 * reading back finds the new value.
 */
#include "Snake/SnakeStore.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillabode {

std::int64_t SnakeStore::storedInteger(const char* key) const {
    if (const auto whole = defaults_.integer(key)) return *whole;
    // A whole number too large for 64 bits (1e30) still means "very many", not nothing.
    const auto number = defaults_.number(key);
    // 2.5, infinity and NaN fail this test and read as 0.
    if (number && std::isfinite(*number) && std::trunc(*number) == *number) {
        return *number > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return 0;
}

void SnakeStore::changed() { center_.post(quillabodeSnakePreferencesChanged); }

std::int64_t SnakeStore::bestScore() const { return std::clamp<std::int64_t>(storedInteger(bestKey), 0, maxBest); }

std::int64_t SnakeStore::record(std::int64_t score) {
    const std::int64_t best = std::max(std::clamp<std::int64_t>(score, 0, maxBest), bestScore());
    defaults_.setInteger(bestKey, best);
    changed();
    return best;
}

bool SnakeStore::sounds() const { return defaults_.boolean(soundsKey).value_or(true); }

void SnakeStore::setSounds(bool on) {
    defaults_.setBool(soundsKey, on);
    changed();
}

SnakeSpeed SnakeStore::speed() const {
    // Without this check an absent key would read as 0 and clamp to level 1 instead of the
    // standard 4.
    if (!defaults_.contains(speedKey)) return SnakeSpeed::standard();
    return SnakeSpeed(storedInteger(speedKey));
}

void SnakeStore::setSpeed(SnakeSpeed speed) {
    defaults_.setInteger(speedKey, speed.level());
    changed();
}

bool SnakeStore::rampAsEating() const { return defaults_.boolean(rampKey).value_or(true); }

void SnakeStore::setRampAsEating(bool on) {
    defaults_.setBool(rampKey, on);
    changed();
}

double SnakeStore::clampDim(double dim) {
    // NaN needs its own test: it compares false with everything, and std::min would hand it back.
    if (std::isnan(dim) || dim < minDim) return minDim;
    return std::min(dim, maxDim);
}

double SnakeStore::backdropDim() const {
    const auto stored = defaults_.number(dimKey);
    return stored ? clampDim(*stored) : defaultDim;
}

void SnakeStore::setBackdropDim(double dim) {
    defaults_.setNumber(dimKey, clampDim(dim));
    changed();
}

} // namespace quillabode
