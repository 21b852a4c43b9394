/*
 * Works out the rectangles of a seven-segment text, sized and centred inside a given rectangle.
 * layout asks cellSize for the largest cell that fits, finds the bottom left start, then walks the
 * text, using litSegments to mark which of a digit's segments are on. Both functions use the same
 * width and scale helpers; if they measured differently, the text would no longer fit or sit
 * centred.
 */
#include "Characters/SevenSegmentDisplay.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode::SevenSegmentDisplay {

// The positions in this array are the numbers litSegments returns, so reordering it means changing
// that table too.
const std::array<Segment, 7> segments{{
    {1, 8, 3, 1}, // top
    {4, 5, 1, 3}, // upper right
    {4, 1, 1, 3}, // lower right
    {1, 0, 3, 1}, // bottom
    {0, 1, 1, 3}, // lower left
    {0, 5, 1, 3}, // upper left
    {1, 4, 3, 1}, // middle
}};

std::vector<int> litSegments(char character) {
    switch (character) {
    case '0': return {0, 1, 2, 3, 4, 5};
    case '1': return {1, 2};
    case '2': return {0, 1, 6, 4, 3};
    case '3': return {0, 1, 2, 3, 6};
    case '4': return {5, 6, 1, 2};
    case '5': return {0, 5, 6, 2, 3};
    case '6': return {0, 5, 6, 4, 2, 3};
    case '7': return {0, 1, 2};
    case '8': return {0, 1, 2, 3, 4, 5, 6};
    case '9': return {0, 1, 2, 3, 5, 6};
    default: return {};
    }
}

namespace {

// Every character but ":" takes a digit's width, even one that draws nothing.
double widthInCells(char character) { return character == ':' ? 1 : 5; }

/// Cells across the whole text: each character's width and 1.5 cells between characters.
double totalCells(std::string_view text) {
    double total = 0;
    for (const char character : text)
        total += widthInCells(character);
    // "12:34" gives 4 * 5 + 1 = 21, plus 4 gaps of 1.5, so 27 cells.
    return total + 1.5 * (static_cast<double>(text.size()) - 1);
}

// The result is at least 1 and finite, so dividing by it is always possible.
double scaleOf(double backingScale) { return std::isfinite(backingScale) ? std::max(backingScale, 1.0) : 1.0; }

} // namespace

double cellSize(std::string_view text, const Rect& rect, double backingScale) {
    if (text.empty()) return 0;
    const double s = scaleOf(backingScale);
    // For "25" in 100 by 20 points, the width allows 100 / 13.5 = 7.41 and the height 20 / 9 =
    // 2.22. At scale 2, floor(4.44) / 2 gives a cell of 2 points.
    const double fit = std::min(rect.height() / 9, rect.width() / (totalCells(text) + 2));
    if (!std::isfinite(fit)) return 0;
    return std::floor(s * fit) / s;
}

std::vector<Cell> layout(std::string_view text, const Rect& rect, double backingScale) {
    std::vector<Cell> cells;
    const double c = cellSize(text, rect, backingScale);
    // Written as a negation so that NaN ends here too, along with zero and negative sizes.
    if (!(c > 0)) return cells;
    const double s = scaleOf(backingScale);
    const double y0 = std::floor(s * (rect.midY() - 4.5 * c)) / s;
    double x = std::floor(s * (rect.midX() - totalCells(text) * c / 2)) / s;
    for (const char character : text) {
        if (character == ':') {
            cells.push_back({Rect(x, y0 + 2 * c, c, c), true});
            cells.push_back({Rect(x, y0 + 6 * c, c, c), true});
        } else if (character >= '0' && character <= '9') {
            const auto lit = litSegments(character);
            // Unlit segments are added as well, so each digit gives seven cells in the order of
            // the segments array.
            for (int index = 0; index < static_cast<int>(segments.size()); ++index) {
                const Segment& segment = segments[static_cast<size_t>(index)];
                cells.push_back({Rect(x + c * segment.x, y0 + c * segment.y, c * segment.width, c * segment.height),
                                 std::find(lit.begin(), lit.end(), index) != lit.end()});
            }
        }
        // Unknown characters advance too, which keeps the walk in step with totalCells and the
        // text centred.
        x += c * (widthInCells(character) + 1.5);
    }
    return cells;
}

} // namespace quillabode::SevenSegmentDisplay
