#pragma once

#include "Foundation/Geometry.hpp"

#include <optional>

namespace quillabode {

/// What crisp sizing needs to know of one character on its screen: its art grid, how its canvas and visible
/// art are drawn now, and the screen's backing scale. Crisp heights are those at which one art pixel spans a
/// whole number of device pixels.
struct CrispSizing {
    /// Columns × rows of the art canvas.
    Size grid;
    /// The height in points that the whole canvas takes now.
    double canvasHeight = 0;
    /// The height in points of the visible art now.
    double artHeight = 0;
    /// A pack's reference height in art pixels; other characters measure theirs from the drawing.
    std::optional<double> referenceHeight;
    /// Device pixels per point.
    double backingScale = 2;

    /// The art rows that a desktop height measures: the reference height, else the visible art's share of the
    /// canvas in rows.
    double referenceRows() const;
    /// The crisp height nearest to the request, unless 140 or 600 is nearer.
    double crispHeight(double request) const;
    /// The height at which every art pixel is `step` device pixels taller (or shorter, for a negative step)
    /// than now. For characters without a pack; a pack steps from its own layout unit (steppedPackHeight).
    double steppedHeight(int step) const;

    /// A pack drawn at `unit` points per art pixel, one device pixel per art pixel larger or smaller.
    static double steppedPackHeight(double unit, double referenceHeight, double backingScale, int step);

    bool operator==(const CrispSizing&) const = default;
};

} // namespace quillabode
