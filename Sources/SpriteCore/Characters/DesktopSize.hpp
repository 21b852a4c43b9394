#pragma once

namespace quillabode {

/// A character's desktop height: the height in points of its visible art.
namespace DesktopSize {

inline constexpr double minimum = 140;
inline constexpr double maximum = 600;
/// What a height that is not a finite number stands for.
inline constexpr double standard = 320;

/// Snapped to a whole point (halves away from zero) and kept within minimum … maximum.
double normalized(double height);

/// The height at which to draw a whole art canvas so that its visible art is `visibleHeight` high.
double canvasHeight(double visibleHeight, double canvasHeight, double artworkHeight);

} // namespace DesktopSize

} // namespace quillabode
