#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"

#include <optional>

namespace quillabode {

/// Where the focus light's lit lamp and its badge sit on the art, the lamp's colour, and how bright it
/// glows while it blinks, dips or pulses. Rectangles are the art rectangle in view points, y up.
namespace ZozedLight {

/// The three lamps, top to bottom.
enum class Lamp { red = 0, amber = 1, green = 2 };

struct Color {
    double red, green, blue;
    bool operator==(const Color&) const = default;
};

/// The lamp's colour in sRGB, fully opaque.
Color activeColor(Lamp lamp);

/// The centre of the lamp on the art.
Point lensCenter(const Rect& art, Lamp lamp);
/// The lamp's radius: 0.042 of the art's height.
double lensRadius(const Rect& art);

/// The badge's rectangle on the body, before its 2-point inset; mirrored art keeps it on the same part
/// of the body.
Rect badgeRect(const Rect& art, bool mirrored);

/// How long the blink after a light change lasts, and the completion dip.
inline constexpr double blinkDuration = 0.6;
inline constexpr double dipDuration = 0.3;

/// The lamp's opacity at `now`, between 0.18 and 0.97. A running completion dip comes first, then the
/// blink after a change unless paused, then the slow pulse while paused.
double strength(Date now, std::optional<Date> completionStarted, std::optional<Date> transitionStarted, bool paused,
                Date pauseStarted, bool reducedMotion);

} // namespace ZozedLight

} // namespace quillabode
