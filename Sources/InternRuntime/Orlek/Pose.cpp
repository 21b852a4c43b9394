/*
 * Converts poses to and from their names and measures pictures by their alpha bytes. Both picture
 * functions read pixels through AlphaMask::at, which gives 0 outside the mask, so hitsArt can
 * probe past the edges without checks of its own. Mask rows count down from the top while
 * fractions count up from the bottom, hence the flips.
 */
#include "Orlek/Pose.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode::orlek {

namespace {

// Must keep the order of the enum: toString indexes it by the pose's value and poseFromString
// casts the index back.
constexpr std::array<const char*, 10> rawValues{"idle", "idle-blink",  "talk",        "listen", "think",
                                                "wave", "eat-almonds", "eat-spinach", "brainy", "strong"};

} // namespace

const std::array<Pose, 10>& allPoses() {
    static const std::array<Pose, 10> poses{Pose::idle, Pose::idleBlink,  Pose::talk,       Pose::listen, Pose::think,
                                            Pose::wave, Pose::eatAlmonds, Pose::eatSpinach, Pose::brainy, Pose::strong};
    return poses;
}

std::string toString(Pose pose) { return rawValues[static_cast<std::size_t>(pose)]; }

std::optional<Pose> poseFromString(std::string_view raw) {
    for (std::size_t i = 0; i < rawValues.size(); ++i)
        if (raw == rawValues[i]) return static_cast<Pose>(i);
    return std::nullopt;
}

int AlphaMask::at(int column, int row) const {
    if (column < 0 || row < 0 || column >= width || row >= height) return 0;
    const auto index =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column);
    return index < alpha.size() ? alpha[index] : 0;
}

Rect visibleBounds(const AlphaMask& mask) {
    int minColumn = mask.width, maxColumn = -1, minRow = mask.height, maxRow = -1;
    for (int row = 0; row < mask.height; ++row)
        for (int column = 0; column < mask.width; ++column)
            if (mask.at(column, row) > 20) {
                minColumn = std::min(minColumn, column);
                maxColumn = std::max(maxColumn, column);
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row);
            }
    // Also catches an empty mask, so the divisions below never see a zero size.
    if (maxColumn < 0) return Rect(0, 0, 1, 1);
    const double w = mask.width, h = mask.height;
    // In a 10 by 10 mask with visible columns 2 to 5 and rows 0 to 3 this gives (0.2, 0.6, 0.4,
    // 0.4).
    return Rect(minColumn / w, 1 - (maxRow + 1) / h, (maxColumn - minColumn + 1) / w, (maxRow - minRow + 1) / h);
}

bool hitsArt(const AlphaMask& mask, Point fraction) {
    if (!std::isfinite(fraction.x) || !std::isfinite(fraction.y)) return false;
    const double columnValue = std::trunc(fraction.x * mask.width);
    const double rowValue = std::trunc((1 - fraction.y) * mask.height);
    // Keeps the casts to int within range.
    if (std::abs(columnValue) > 1e9 || std::abs(rowValue) > 1e9) return false;
    const int column = static_cast<int>(columnValue);
    const int row = static_cast<int>(rowValue);
    if (mask.at(column, row) > 0) return true;
    // A picture 200 pixels wide gives 5; below 40 it is 0 and the probes repeat the same pixel.
    const int d = mask.width / 40;
    return mask.at(column - d, row) > 0 || mask.at(column + d, row) > 0 || mask.at(column, row - d) > 0 ||
           mask.at(column, row + d) > 0;
}

} // namespace quillabode::orlek
