#pragma once

#include "Foundation/Geometry.hpp"

#include <span>

namespace quillabode {

/// Where a panel with a side pointer stands beside a character's art: left of it by preference, else right,
/// inside the visible screen and clear of other panels.
struct BubblePlacement {
    /// Every placement keeps this far inside the visible frame.
    static constexpr double screenMargin = 8;

    Rect frame;
    /// The panel stands right of the character, so its pointer sits on its left edge.
    bool pointerOnLeft = false;
    /// Height of the pointer's tip above the panel's bottom edge.
    double pointerY = 0;
    /// False when the frame leaves the margin or covers the character or an obstacle; callers then hide the panel.
    bool canPresent = false;

    bool operator==(const BubblePlacement&) const = default;

    /// Places a panel of `size` beside `artwork` (screen rectangles), its pointer aimed at `faceY`.
    /// A side must offer at least max(size.width, reserveWidth); `avoiding` lists rectangles to keep clear of.
    static BubblePlacement resolve(const Rect& artwork, double faceY, const Rect& visible, Size size,
                                   double pointerOffset, double reserveWidth, double gap,
                                   std::span<const Rect> avoiding);

    /// The frame nearest to `frame` that lies inside the margin and overlaps no obstacle, trying positions flush
    /// with the margin and `gap` away from each obstacle; `frame` itself when none qualifies.
    static Rect clearFrame(const Rect& frame, const Rect& visible, std::span<const Rect> obstacles, double gap);
};

} // namespace quillabode
