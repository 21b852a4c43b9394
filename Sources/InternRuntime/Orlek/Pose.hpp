#pragma once

#include "Foundation/Geometry.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode::orlek {

/// The intern's poses; the raw value is also the file name of the pose's image.
enum class Pose { idle, idleBlink, talk, listen, think, wave, eatAlmonds, eatSpinach, brainy, strong };

const std::array<Pose, 10>& allPoses();
std::string toString(Pose pose);
/// Only the exact raw values make a pose.
std::optional<Pose> poseFromString(std::string_view raw);

/// One alpha byte per pixel, rows from the top.
struct AlphaMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;

    /// 0 outside the mask.
    int at(int column, int row) const;
};

/// The visible bounds of a picture as fractions of it, y measured from the bottom: the pixels whose alpha is
/// above 20. (0, 0, 1, 1) for an empty picture or one with no such pixel.
Rect visibleBounds(const AlphaMask& mask);

/// Whether a point of the undeformed art, as fractions from its left and bottom edges, hits the picture: an
/// opaque pixel there, or one d = width / 40 pixels left, right, up or down of it.
bool hitsArt(const AlphaMask& mask, Point fraction);

} // namespace quillabode::orlek
