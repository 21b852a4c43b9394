#include "Clocks/PixelClockGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode::PixelClockGeometry {

namespace {

constexpr double pi = 3.141592653589793;
constexpr std::int64_t maximumLength = 10000;
constexpr double maximumSpan = 20000;

std::int64_t positiveModulo(std::int64_t value, std::int64_t modulus) {
    const auto rest = value % modulus;
    return rest < 0 ? rest + modulus : rest;
}

/// Half away from zero. Products that are halves on paper (sin 30° × 5, cos 120° × 9) come out a hair
/// off in doubles; they are snapped to the half first, so they round the same way as on paper.
std::int64_t roundCell(double value) {
    constexpr double steps = 1048576.0; // a power of two: the scaling itself is exact
    return std::llround(std::nearbyint(value * steps) / steps);
}

} // namespace

PixelClockPoint endpoint(double turn, std::int64_t length, PixelClockPoint center) {
    const double angle = (turn + turn) * pi;
    const auto clamped = static_cast<double>(std::clamp<std::int64_t>(length, 0, maximumLength));
    return PixelClockPoint{center.x + roundCell(std::sin(angle) * clamped),
                           center.y - roundCell(std::cos(angle) * clamped)};
}

PixelClockHands hands(std::int64_t hour, std::int64_t minute, PixelClockPoint center, std::int64_t hourLength,
                      std::int64_t minuteLength) {
    const auto h = static_cast<double>(positiveModulo(hour, 12));
    const auto m = static_cast<double>(positiveModulo(minute, 60));
    const double minuteTurn = m / 60;
    const double hourTurn = (h + m / 60) / 12;
    return PixelClockHands{endpoint(hourTurn, hourLength, center), endpoint(minuteTurn, minuteLength, center)};
}

PixelClockHands hands(Date at, const TimeZone& zone, PixelClockPoint center, std::int64_t hourLength,
                      std::int64_t minuteLength) {
    if (!at.isFinite()) return hands(0, 0, center, hourLength, minuteLength);
    const auto local = zone.localDateTime(at);
    return hands(local.hour, local.minute, center, hourLength, minuteLength);
}

std::vector<PixelClockPoint> line(PixelClockPoint from, PixelClockPoint to) {
    // The spans are measured as floating values first, so that no subtraction can overflow.
    if (std::fabs(static_cast<double>(to.x) - static_cast<double>(from.x)) > maximumSpan ||
        std::fabs(static_cast<double>(to.y) - static_cast<double>(from.y)) > maximumSpan) {
        return {from};
    }
    const std::int64_t dx = from.x < to.x ? to.x - from.x : from.x - to.x;
    const std::int64_t dy = from.y < to.y ? to.y - from.y : from.y - to.y;
    const std::int64_t stepX = from.x < to.x ? 1 : -1;
    const std::int64_t stepY = from.y < to.y ? 1 : -1;
    std::int64_t error = dx - dy;

    std::vector<PixelClockPoint> points;
    points.reserve(static_cast<std::size_t>(std::max(dx, dy) + 1));
    PixelClockPoint current = from;
    while (true) {
        points.push_back(current);
        if (current == to) break;
        const std::int64_t doubled = 2 * error;
        if (doubled > -dy) {
            error -= dy;
            current.x += stepX;
        }
        if (doubled < dx) {
            error += dx;
            current.y += stepY;
        }
    }
    return points;
}

} // namespace quillabode::PixelClockGeometry
