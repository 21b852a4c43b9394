/*
 * Fits a grid of whole cells into an area. The art unit is rounded to backing pixels first, since
 * the tile, the cell counts and the centred frame are all derived from it in turn.
 */
#include "Snake/SnakeBoardLayout.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

double cellsAcross(double length, double tile) {
    // Clamped as a double: the quotient can be far beyond any integer.
    const double cells = std::floor(length / tile);
    // A quotient that overflowed gives no cells rather than the maximum.
    if (!std::isfinite(cells)) return 0;
    return std::clamp(cells, 0.0, static_cast<double>(SnakeBoardLayout::maxCells));
}

double usableLength(double length) { return std::isfinite(length) && length > 0 ? length : 0; }

} // namespace

SnakeBoardLayout::SnakeBoardLayout(Size size, double unitArgument, double backingScale) {
    const double scale = std::isfinite(backingScale) && backingScale >= 1 ? backingScale : 1;
    const double unit = std::isfinite(unitArgument) && unitArgument > 0 ? unitArgument : defaultArtUnit;
    // Unit 0.3 at scale 2 is 0.6 backing pixels, rounded to 1, so the art unit is 0.5 and the tile
    // 4 points.
    artUnit = std::max(std::round(unit * scale), 1.0) / scale;
    tile = 8 * artUnit;

    const double width = usableLength(size.width);
    const double height = usableLength(size.height);
    const double across = cellsAcross(width, tile);
    const double up = cellsAcross(height, tile);
    columns = static_cast<std::int64_t>(across);
    rows = static_cast<std::int64_t>(up);

    // No cells means no board: 0 × an infinite tile would be NaN.
    const double boardWidth = columns > 0 ? across * tile : 0;
    const double boardHeight = rows > 0 ? up * tile : 0;
    // At scale 2 with a tile of 16, a width of 101 holds 6 cells or 96 points; half of the
    // remaining 5 is 2.5 points, exactly 5 backing pixels.
    const double x = std::floor((width - boardWidth) * 0.5 * scale) / scale;
    const double y = std::floor((height - boardHeight) * 0.5 * scale) / scale;
    frame = Rect(x, y, boardWidth, boardHeight);
}

// The cell is not checked against the board, so one outside it gets a square outside the frame.
Rect SnakeBoardLayout::rect(SnakeCell cell) const {
    return Rect(frame.minX() + tile * static_cast<double>(cell.x), frame.minY() + tile * static_cast<double>(cell.y),
                tile, tile);
}

Rect SnakeBoardLayout::overlayFrame(const Rect& screen, const Rect& visible) {
    const double top = std::min(std::max(screen.minY(), visible.maxY()), screen.maxY());
    return Rect(screen.minX(), screen.minY(), screen.width(), top - screen.minY());
}

} // namespace quillabode
