#pragma once

#include "Foundation/Geometry.hpp"

#include <array>
#include <string_view>
#include <vector>

namespace quillabode {

/// The focus light's badge digits: seven segments per digit on a grid of square cells, laid out on whole
/// device pixels. Only the geometry lives here; views fill the rectangles.
namespace SevenSegmentDisplay {

/// One segment in cells of a digit 5 cells wide and 9 tall, origin at the digit's bottom left.
struct Segment {
    int x, y, width, height;
    bool operator==(const Segment&) const = default;
};

/// Top, upper right, lower right, bottom, lower left, upper left, middle.
extern const std::array<Segment, 7> segments;

/// The lit segment indices of a digit; empty for any other character.
std::vector<int> litSegments(char character);

/// One rectangle to fill, in the same coordinates as the text's rectangle (y up).
struct Cell {
    Rect rect;
    /// A lit segment or a colon dot; otherwise an unlit segment.
    bool lit = false;
    bool operator==(const Cell&) const = default;
};

/// The cell size for a text in a rectangle at a backing scale (counted as at least 1): whole device pixels
/// per cell, as large as fits with one cell of room on each side. Not above 0 when nothing fits.
double cellSize(std::string_view text, const Rect& rect, double backingScale);

/// Every rectangle of the text, centred in the rectangle and snapped to device pixels. ":" gives two dots,
/// a digit its seven segments, anything else nothing but its room. Empty when the text is empty or the
/// rectangle is too small for one device pixel per cell.
std::vector<Cell> layout(std::string_view text, const Rect& rect, double backingScale);

} // namespace SevenSegmentDisplay

} // namespace quillabode
