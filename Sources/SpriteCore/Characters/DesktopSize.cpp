/*
 * Rounds a requested art height to a whole number within the allowed range and scales it up to the
 * height of the whole canvas.
 */
#include "Characters/DesktopSize.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode::DesktopSize {

double normalized(double height) {
    if (!std::isfinite(height)) return standard;
    return std::clamp(std::round(height), minimum, maximum);
}

double canvasHeight(double visibleHeight, double canvasHeight, double artworkHeight) {
    const double visible = normalized(visibleHeight);
    const bool usable =
        std::isfinite(canvasHeight) && canvasHeight > 0 && std::isfinite(artworkHeight) && artworkHeight > 0;
    // With a normalized height of 200, a canvas of 120 around art of 100 gives 240.
    return usable ? visible * canvasHeight / artworkHeight : visible;
}

} // namespace quillabode::DesktopSize
