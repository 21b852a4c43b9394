#pragma once

#include "Foundation/Geometry.hpp"

namespace quillabode {

/// Keeps a character's feet on a remembered point and its panel inside the visible screen.
namespace DesktopLayout {

/// The empty border around every character's art in its panel, on each side.
inline constexpr double panelBorder = 16;

/// The bottom centre of the art on screen, given the panel's frame and the art rectangle inside the panel.
Point anchor(const Rect& frame, const Rect& artwork);

/// The frame of a panel of `size` whose art (`artwork`, in that panel) stands on `anchor`, kept inside `visible`.
/// No margin and no snapping; when the panel is larger than `visible`, its left and bottom edges win.
Rect frame(Size size, const Rect& artwork, Point anchor, const Rect& visible);

} // namespace DesktopLayout

} // namespace quillabode
