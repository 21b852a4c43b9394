/*
 * Finds the minute boundary that follows a given moment.
 */
#include "Clocks/WorldClockTiming.hpp"

#include <cmath>

namespace quillabode::WorldClockTiming {

Date nextMinute(Date after) {
    const double t = after.unixSeconds();
    if (!std::isfinite(t)) return Date::fromUnix(60);
    // Floor plus one moves on even from a boundary: 119 gives 120, and 120 gives 180.
    return Date::fromUnix((std::floor(t / 60) + 1) * 60);
}

} // namespace quillabode::WorldClockTiming
