#include "Characters/DesktopLayout.hpp"

#include <algorithm>

namespace quillabode::DesktopLayout {

Point anchor(const Rect& frame, const Rect& artwork) {
    return {frame.minX() + artwork.midX(), frame.minY() + artwork.minY()};
}

Rect frame(Size size, const Rect& artwork, Point anchor, const Rect& visible) {
    const double x0 = anchor.x - artwork.midX();
    const double y0 = anchor.y - artwork.minY();
    // max after min: an oversized panel keeps its left and bottom edges on the screen.
    const double x = std::max(visible.minX(), std::min(x0, visible.maxX() - size.width));
    const double y = std::max(visible.minY(), std::min(y0, visible.maxY() - size.height));
    return Rect({x, y}, size);
}

} // namespace quillabode::DesktopLayout
