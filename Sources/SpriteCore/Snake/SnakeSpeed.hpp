#pragma once

#include "Foundation/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quillabode {

/// One of the nine speed levels the player chooses from; the level always lies in 1...9.
class SnakeSpeed {
public:
    static constexpr std::int64_t minLevel = 1;
    static constexpr std::int64_t maxLevel = 9;
    static constexpr std::int64_t standardLevel = 4;
    /// No step is ever shorter than this, whatever the speed-up makes of it.
    static constexpr double floorInterval = 0.045;

    static SnakeSpeed standard() { return SnakeSpeed(standardLevel); }

    /// Clamps the level to 1...9.
    explicit SnakeSpeed(std::int64_t level = standardLevel);

    std::int64_t level() const { return level_; }
    /// Seconds between two steps at this level, before any speed-up.
    double baseInterval() const;
    /// As shown to the player ("Slow", "Normal", "Fast", "Very fast", "Super fast").
    std::string title() const;
    /// The level moved by delta, clamped to 1...9.
    SnakeSpeed nudged(std::int64_t delta) const;

    /// {"level": n}; the store keeps the bare level instead.
    Json encode() const;
    /// The speed of an encoded form, its level clamped; nullopt when "level" is not an integer.
    static std::optional<SnakeSpeed> decode(const Json& value);

    bool operator==(const SnakeSpeed&) const = default;

private:
    std::int64_t level_;
};

} // namespace quillabode
