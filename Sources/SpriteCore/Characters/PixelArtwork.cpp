/*
 * Redraws images at canvas size and shifts rectangles onto device pixels. alignedInWindow only
 * works out the rectangle's screen origin and leaves the snapping to aligned.
 */
#include "Characters/PixelArtwork.hpp"

#include <cmath>

namespace quillabode::PixelArtwork {

RGBAImage image(const RGBAImage& source, const ArtPixelGrid& grid) {
    if (source.isEmpty()) return source;
    const double width = grid.canvas.width;
    const double height = grid.canvas.height;
    // Written so that a not-a-number side also fails; the bounds of 1 and 32768 keep the casts to
    // int in range.
    if (!(width >= 1 && height >= 1 && width <= 1 << 15 && height <= 1 << 15)) return source;
    return source.resampledNearest(static_cast<int>(width), static_cast<int>(height));
}

Rect alignedInWindow(const Rect& rect, const std::optional<Point>& windowOrigin, double backingScale) {
    if (!windowOrigin) return rect;
    return aligned(rect, Point{windowOrigin->x + rect.minX(), windowOrigin->y + rect.minY()}, backingScale);
}

Rect aligned(const Rect& rect, const std::optional<Point>& originOnScreen, double backingScale) {
    if (!originOnScreen) return rect;
    const Point snapped = ArtPixelGrid::snap(*originOnScreen, backingScale);
    // A non-finite coordinate gives no shift on its axis, so it cannot spread into the rectangle.
    const double dx = std::isfinite(originOnScreen->x) ? snapped.x - originOnScreen->x : 0;
    const double dy = std::isfinite(originOnScreen->y) ? snapped.y - originOnScreen->y : 0;
    return rect.offsetBy(dx, dy);
}

} // namespace quillabode::PixelArtwork
