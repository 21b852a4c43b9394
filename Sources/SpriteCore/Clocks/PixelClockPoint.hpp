#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quillabode {

/// One cell of a character's art grid: x to the right, y downwards from the top of the canvas.
struct PixelClockPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;

    bool operator==(const PixelClockPoint&) const = default;
};

} // namespace quillabode

template <> struct std::hash<quillabode::PixelClockPoint> {
    std::size_t operator()(const quillabode::PixelClockPoint& point) const noexcept {
        const auto x = std::hash<std::int64_t>{}(point.x);
        return x ^ (std::hash<std::int64_t>{}(point.y) + 0x9e3779b97f4a7c15ULL + (x << 6) + (x >> 2));
    }
};
