#pragma once

#include "Foundation/Geometry.hpp"

namespace quillabode {

/// A pack character's panel geometry for one desktop height, in points, in the panel's own coordinates
/// (origin at the bottom left, y upwards).
struct ManifestCharacterLayout {
    /// Points per art pixel.
    double unit = 1;
    /// The artwork plus a 16-point margin on every side.
    Size size;
    /// Where the whole canvas is drawn: origin (16, 16).
    Rect artwork;
    /// The visible bounds of the art.
    Rect visible;
    /// The manifest's face point.
    Point face;
    /// The manifest's ground point.
    Point ground;

    /// The visible art's size, standing on the ground point, centred on it horizontally.
    Rect anchorRect() const {
        return Rect(ground.x - visible.width() / 2, ground.y, visible.width(), visible.height());
    }

    bool operator==(const ManifestCharacterLayout&) const = default;
};

} // namespace quillabode
