#pragma once

#include "Foundation/Geometry.hpp"

namespace quillabode {

/// Where a character that joins the desktop stands beside one that is already there.
namespace DesktopNeighbours {

/// A frame of the size left of `beside` when it fits inside `visible`, else right of it; bottoms
/// level; then clamped into `visible` (where it may overlap `beside`). Not snapped to whole points.
Rect frame(Size size, const Rect& beside, const Rect& visible, double gap);

} // namespace DesktopNeighbours

} // namespace quillabode
