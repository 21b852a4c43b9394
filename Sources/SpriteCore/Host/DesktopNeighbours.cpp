#include "Host/DesktopNeighbours.hpp"

#include <algorithm>

namespace quillabode {

Rect DesktopNeighbours::frame(Size size, const Rect& beside, const Rect& visible, double gap) {
    double x = beside.minX() - size.width - gap;
    // The right side is taken without testing it; the clamp below pulls it back in.
    if (x < visible.minX()) x = beside.maxX() + gap;
    x = std::max(visible.minX(), std::min(x, visible.maxX() - size.width));
    const double y = std::max(visible.minY(), std::min(beside.minY(), visible.maxY() - size.height));
    return Rect(x, y, size.width, size.height);
}

} // namespace quillabode
