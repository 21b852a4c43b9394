#pragma once

#include "Foundation/Geometry.hpp"

#include <optional>
#include <span>
#include <vector>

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

    /// The bottom of a panel of `size` whose pointer, `pointerOffset` above its bottom, aims at `faceY`, kept inside
    /// the margin of `visible` (before any obstacle moves it).
    static double bottomFor(double faceY, const Rect& visible, Size size, double pointerOffset);

    /// Places a panel of `size` beside `artwork` (screen rectangles), its pointer aimed at `faceY`.
    /// A side must offer at least max(size.width, reserveWidth); `avoiding` lists rectangles to keep clear of.
    static BubblePlacement resolve(const Rect& artwork, double faceY, const Rect& visible, Size size,
                                   double pointerOffset, double reserveWidth, double gap,
                                   std::span<const Rect> avoiding);

    /// The frame nearest to `frame` that lies inside the margin and overlaps no obstacle, trying positions flush
    /// with the margin and `gap` away from each obstacle; `frame` itself when none qualifies.
    static Rect clearFrame(const Rect& frame, const Rect& visible, std::span<const Rect> obstacles, double gap);
};

/// A panel attached beside a character on the desktop: the character's window, where its visible art and face
/// stand in that window, the screens it may stand on and the rectangles it must keep clear of.
struct PanelBeside {
    /// The character's window, in screen coordinates.
    Rect frame;
    /// The visible art and the height of the face, in the window's coordinates.
    Rect art;
    double faceY = 0;
    /// The visible frames of the screens, in the system's order, and of the main screen.
    std::vector<Rect> screens;
    std::optional<Rect> mainScreen;
    std::vector<Rect> obstacles;

    /// The visible frame of the first screen that the window meets, else the main screen's; none with neither.
    std::optional<Rect> visible() const;
    /// Where a panel of `size` stands beside the art inside `visible` (see BubblePlacement::resolve).
    BubblePlacement place(const Rect& visible, Size size, double pointerOffset, double reserveWidth, double gap) const;
    /// As `place`, for a panel the user asked for: when no spot keeps clear of the other panels, the spot that
    /// keeps clear of the art alone, else the plain spot beside the art; none only without a screen.
    BubblePlacement placeBest(const Rect& visible, Size size, double pointerOffset, double reserveWidth,
                              double gap) const;
};

} // namespace quillabode
