#pragma once

#include "Clocks/PixelClockPoint.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/TimeZone.hpp"

#include <cstdint>
#include <vector>

namespace quillabode {

/// The tips of a clock's two hands, in art cells.
struct PixelClockHands {
    PixelClockPoint hour;
    PixelClockPoint minute;

    bool operator==(const PixelClockHands&) const = default;
};

/// Integer clock-hand geometry for faces drawn cell by cell, so hands land on whole art pixels at
/// every size. Pure functions, callable from any thread.
namespace PixelClockGeometry {

/// The hands for the wall-clock hour and minute of the instant in the zone.
PixelClockHands hands(Date at, const TimeZone& zone, PixelClockPoint center, std::int64_t hourLength,
                      std::int64_t minuteLength);

/// The hands for an hour and a minute of any sign: the hour is taken modulo 12 and the minute modulo 60
/// (a minute beyond 59 does not carry into the hour); the hour hand advances with each whole minute.
PixelClockHands hands(std::int64_t hour, std::int64_t minute, PixelClockPoint center, std::int64_t hourLength,
                      std::int64_t minuteLength);

/// The tip of a hand a fraction `turn` of the way round (0 straight up, growing clockwise) with the length
/// clamped to 0...10000; coordinates round half away from zero (a product that is a half on paper counts
/// as that half, whatever the last bits of the sine say).
PixelClockPoint endpoint(double turn, std::int64_t length, PixelClockPoint center);

/// The cells of the Bresenham line from `from` to `to`, both included, in drawing order. A span of more
/// than 20000 cells in x or y gives the start cell alone.
std::vector<PixelClockPoint> line(PixelClockPoint from, PixelClockPoint to);

} // namespace PixelClockGeometry

} // namespace quillabode
