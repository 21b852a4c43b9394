#pragma once

#include "Foundation/Geometry.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace quillabode {

/// The geometry of lining the on-screen characters up along the right or the bottom edge of the screen,
/// optionally at one common compact height.
namespace ArrangeLayout {

/// The screen edge along which the characters line up; the raw value is the stored form of the user's choice.
enum class Edge { right, bottom };
std::string_view toString(Edge edge);
/// Exactly "right" or "bottom".
std::optional<Edge> edgeFromString(std::string_view raw);

/// Between characters, and between the outer characters and the screen edges.
inline constexpr double gap = 12;
/// The largest common height of the compact arrangement.
inline constexpr double compactHeightLimit = 180;

/// How one character's panel size follows its desktop height.
struct Metrics {
    double height = 0;
    /// Panel size without the border, per point of desktop height.
    Size canvasPerHeight;

    Metrics() = default;
    /// From the current height and the panel size at that height.
    Metrics(double height, Size window);

    /// The panel size at another height.
    Size size(double height) const;

    bool operator==(const Metrics&) const = default;
};

/// One common height at which all characters fit in one row across the screen and in one column down it:
/// at most 180 and at most any current height, at least 1.
double compactHeight(const std::vector<Metrics>& characters, const Rect& visible);

/// Every height shrunk by one common factor (never grown) so that the row fits along the edge.
std::vector<double> fittedHeights(const std::vector<Metrics>& characters, Edge edge, const Rect& visible);

/// Panels of these sizes laid out from the bottom-right corner of `visible`: the last one in the corner, the
/// others following in reverse order. Returned in input order; nothing is clamped.
std::vector<Rect> frames(const std::vector<Size>& sizes, Edge edge, const Rect& visible);

/// Ease-out quartic progress of the arrangement animation, 0 … 1.
double progress(double elapsed, double duration);

} // namespace ArrangeLayout

} // namespace quillabode
