#pragma once

#include "Foundation/Geometry.hpp"

namespace quillabode {

/// The canvas of a pixel character in art pixels, and the rules that make it crisp on screen: one art
/// pixel spans whole device pixels, positions snap to whole art or device pixels.
struct ArtPixelGrid {
    /// Width and height in art pixels; whole numbers of at least 1.
    Size canvas;

    ArtPixelGrid() = default;
    explicit ArtPixelGrid(Size artCanvas) : canvas(artCanvas) {}

    /// The canvas of an image drawn at `sourcePixelPitch` image pixels per art pixel:
    /// max(round(side ÷ pitch), 1) on each side. A pitch that is not finite or not positive counts as 1.
    static ArtPixelGrid fromSource(Size source, double sourcePixelPitch);

    /// The canvases of the built-in characters that ship as single images, from their manifests.
    static const ArtPixelGrid& zozed();
    static const ArtPixelGrid& vida();
    static const ArtPixelGrid& intern();

    /// Points per art pixel for a desktop height, the height that `visibleFraction` of the canvas should
    /// take. Not finite → 320; clamped to 1...600 while `continuous`, else to 140...600 and snapped.
    double unit(double visibleHeight, double visibleFraction, double backingScale, bool continuous) const;

    /// The desktop height used when sizes snap: the crisp height (a whole number of device pixels per art
    /// pixel) nearest the request, unless 140 or 600 is nearer.
    double snappedVisibleHeight(double visibleHeight, double visibleFraction, double backingScale) const;

    /// Where the whole canvas is drawn in a view's bounds: as large as fits, undistorted, centred, its origin
    /// on the device-pixel grid. `continuous` does not change the result.
    Rect rect(const Rect& bounds, double backingScale, bool continuous) const;

    /// unit × round(value ÷ unit) with rounding half away from zero; round(value) when the unit is not a
    /// finite positive number; 0 for a value that is not finite.
    static double snap(double value, double unit);
    /// Each coordinate snapped to the device step (1 ÷ backing scale).
    static Point snap(Point point, double backingScale);

    /// The backing scale counted as 1 when it is not finite or below 1.
    static double sanitizedScale(double backingScale);
    /// The fraction counted as 1 when it is not finite or not above 0.
    static double sanitizedFraction(double visibleFraction);

    bool operator==(const ArtPixelGrid&) const = default;
};

} // namespace quillabode
