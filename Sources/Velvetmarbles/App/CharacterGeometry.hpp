#pragma once

#include "Foundation/Geometry.hpp"

namespace quillabode {

/// Where a character stands on the desktop.
struct CharacterGeometry {
    /// Its window's frame in global coordinates.
    Rect frame;
    /// Within the window, origin at its bottom left.
    Rect artwork;
    double faceY = 0;
};

} // namespace quillabode
