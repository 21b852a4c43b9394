#pragma once

#include "Foundation/Geometry.hpp"

namespace quillabode {

/// Where Vida's mouth sits inside the rectangle her art is drawn in, and how open it is for a breath
/// expansion (0 = empty lungs, 1 = full). Lengths are in the rectangle's coordinates, y up.
struct VidaMouthGeometry {
    Point center;
    /// Size of one drawing step of the mouth (never below 0.75).
    double unit = 0.75;
    double width = 0;
    /// Height of the opening; 0 when the lungs are empty.
    double height = 0;

    VidaMouthGeometry() = default;
    /// An expansion outside 0...1 is clamped; one that is not finite counts as 0.
    VidaMouthGeometry(const Rect& artwork, double expansion);

    bool operator==(const VidaMouthGeometry&) const = default;
};

} // namespace quillabode
