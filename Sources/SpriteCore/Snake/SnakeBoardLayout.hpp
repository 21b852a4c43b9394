#pragma once

#include "Foundation/Geometry.hpp"
#include "Snake/SnakeGame.hpp"

#include <cstdint>

namespace quillabode {

/// A board of whole cells fitted into an area, at the character's art-pixel size. Points, y up.
struct SnakeBoardLayout {
    static constexpr std::int64_t maxCells = 2048;
    static constexpr double defaultArtUnit = 2;

    /// One art pixel in points, a whole number of backing pixels (at least one).
    double artUnit = defaultArtUnit;
    /// One cell: 8 art pixels.
    double tile = 8 * defaultArtUnit;
    /// The board, centred in the area and snapped to backing pixels.
    Rect frame;
    std::int64_t columns = 0;
    std::int64_t rows = 0;

    /// A unit that is not finite or not positive counts as 2, a scale that is not finite or below 1
    /// as 1, and a side that is negative or not finite as 0.
    SnakeBoardLayout(Size size, double artUnit, double backingScale);

    /// The cell's square, in the coordinates of frame; row 0 at the bottom.
    Rect rect(SnakeCell cell) const;

    /// What the game window covers of a screen: its full width, from its bottom up to the top of the
    /// visible frame (kept within the screen), so only the top panel's strip is left out.
    static Rect overlayFrame(const Rect& screen, const Rect& visible);
};

} // namespace quillabode
