#include "Breathing/VidaMouthGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {
// The mouth's centre on the art: pixel column 299.5 of 537 and row 178 of 258, from the left and bottom.
constexpr double centerX = 299.5 / 537.0;
constexpr double centerY = 178.0 / 258.0;
} // namespace

VidaMouthGeometry::VidaMouthGeometry(const Rect& artwork, double expansion) {
    const double k = std::isfinite(expansion) ? std::clamp(expansion, 0.0, 1.0) : 0.0;
    const double w = artwork.width();
    const double h = artwork.height();
    center = Point{artwork.minX() + w * centerX, artwork.minY() + h * centerY};
    unit = std::max(h / 260.0, 0.75);
    // The mouth narrows slightly as it opens.
    width = h * (0.031 - 0.002 * k);
    height = h * 0.033 * k;
}

} // namespace quillabode
