/*
 * Computes how far a digit roll has advanced and the three characters that show a percentage.
 */
#include "Dodi/DodiDigitMotion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillabode::DodiDigitMotion {

int rows(double elapsed, bool reduceMotion) {
    // Reduced motion or an unusable time shows the finished roll at once.
    if (reduceMotion || !std::isfinite(elapsed) || elapsed < 0) return rollRowCount;
    const double progress = std::min(elapsed / duration, 1.0);
    return std::min(static_cast<int>(std::floor(progress * rollRowCount)), rollRowCount);
}

std::string glyphs(std::optional<double> leftPercent) {
    if (!leftPercent || !std::isfinite(*leftPercent)) return "---";
    // Rounds down, so 99.9 shows as 99 and 100 appears only when full.
    const int whole = static_cast<int>(std::floor(std::clamp(*leftPercent, 0.0, 100.0)));
    char text[8];
    std::snprintf(text, sizeof text, "%3d", whole);
    return text;
}

} // namespace quillabode::DodiDigitMotion
