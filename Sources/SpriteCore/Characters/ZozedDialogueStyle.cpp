/*
 * Computes the outline of a rectangle with stepped corners.
 */
#include "Characters/ZozedDialogueStyle.hpp"

namespace quillabode {

// From (0, 0) to (10, 6) with cut 1, the path starts (1, 0), (9, 0), (9, 1), (10, 1). A cut above
// half the shorter side makes edges cross.
std::array<Point, 12> ZozedDialogueStyle::steppedRect(const Rect& rect, double cut) {
    const double minX = rect.minX(), minY = rect.minY(), maxX = rect.maxX(), maxY = rect.maxY(), c = cut;
    return {Point{minX + c, minY},     Point{maxX - c, minY},     Point{maxX - c, minY + c}, Point{maxX, minY + c},
            Point{maxX, maxY - c},     Point{maxX - c, maxY - c}, Point{maxX - c, maxY},     Point{minX + c, maxY},
            Point{minX + c, maxY - c}, Point{minX, maxY - c},     Point{minX, minY + c},     Point{minX + c, minY + c}};
}

} // namespace quillabode
