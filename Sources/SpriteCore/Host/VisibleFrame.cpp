/*
 * Picks a screen area for a panel in two passes, first by a probe point and then by largest
 * overlap.
 */
#include "Host/VisibleFrame.hpp"

namespace quillabode {

Rect visibleFrame(const Rect& frame, const std::vector<Rect>& screenVisibleFrames,
                  const std::optional<Rect>& mainVisibleFrame) {
    // A frame with minX 100, width 200 and minY 50 is probed at (200, 58).
    const Point probe{frame.midX(), frame.minY() + 8};
    for (const auto& visible : screenVisibleFrames)
        if (visible.contains(probe)) return visible;
    // Must stay ahead of front(), which is undefined on an empty vector.
    if (screenVisibleFrames.empty()) return mainVisibleFrame.value_or(frame);
    const Rect* best = &screenVisibleFrames.front();
    double bestArea = -1;
    for (const auto& visible : screenVisibleFrames) {
        const Rect overlap = visible.intersection(frame);
        const double area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (area > bestArea) {
            best = &visible;
            bestArea = area;
        }
    }
    return *best;
}

} // namespace quillabode
