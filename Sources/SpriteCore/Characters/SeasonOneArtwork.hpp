#pragma once

#include "Clocks/PixelClockPoint.hpp"
#include "Foundation/Color.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/TimeZone.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// A rectangle of whole art pixels: x from the left edge, y from the top edge of the canvas down.
struct ArtPixelRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    /// The part inside both rectangles (empty when they do not meet).
    ArtPixelRect intersected(const ArtPixelRect& other) const;
    bool operator==(const ArtPixelRect&) const = default;
};

/// One filled rectangle of art pixels.
struct ArtFill {
    ArtPixelRect rect;
    Color color;
    bool operator==(const ArtFill&) const = default;
};

/// The live details that two first-season packs draw over their poses, in the same art pixels: the
/// clock tower's three faces, and the meter's rolling digits and round gauge. Everything here is whole
/// art pixels; the views scale each one to whole device pixels.
namespace SeasonOneArtwork {

struct ClockFace {
    PixelClockPoint center;
    std::int64_t radius = 7;
    static constexpr std::int64_t hourLength = 4;
    static constexpr std::int64_t minuteLength = 6;
};

/// Top to bottom: centres (79, 84), (79, 110), (79, 136), radius 7.
const std::array<ClockFace, 3>& clockFaces();

inline constexpr ArtPixelRect dodiDisplay{50, 65, 35, 14};
inline constexpr PixelClockPoint dodiGaugeCenter{67, 102};
inline constexpr std::int64_t dodiGaugeRadius = 11;

inline constexpr Color ink = Color::bytes(23, 23, 31);
inline constexpr Color paper = Color::bytes(248, 229, 199);
inline constexpr Color amberNeedle{0.96, 0.68, 0.27};
inline constexpr Color redNeedle{0.9, 0.3, 0.25};

/// The five rows of three cells of a character of the pixel font ('1' lit); a character the font does
/// not have reads as "-".
const std::array<std::string_view, 5>& glyph(char32_t character);

/// The ticks and hands of the faces, paired with the zones in order: extra zones are ignored and a face
/// without a zone is not drawn.
std::vector<ArtFill> clockFills(Date date, const std::vector<TimeZone>& timeZones);

/// The display's digits (rolling from `previousDigits` while `rollRows` is below 7), the provider mark,
/// the percent sign, the gauge's ticks, its needle (or a flat dash without a figure) and its hub.
/// `estimated` does not change the drawing.
std::vector<ArtFill> dodiFills(std::optional<double> leftPercent, char32_t provider, bool estimated,
                               const std::optional<std::string>& previousDigits, int rollRows);

/// The end of the gauge's needle: 0 % points 120° left of straight up, 100 % (or more) 120° right; a value
/// that is not finite counts as 0 %.
PixelClockPoint dodiNeedle(double leftPercent);

} // namespace SeasonOneArtwork

} // namespace quillabode
