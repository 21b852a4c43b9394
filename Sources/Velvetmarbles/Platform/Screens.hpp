#pragma once

#include "Foundation/Geometry.hpp"

#include <optional>
#include <vector>

namespace quillabode {

/// One screen in global points (origin at the bottom left of the primary screen, y upwards).
struct ScreenDescription {
    Rect frame;
    /// The frame without panels and docks.
    Rect visibleFrame;
    /// Device pixels per point.
    double backingScale = 1;
    bool operator==(const ScreenDescription&) const = default;
};

/// The screens in global points, converted by ScreenCoordinates. Changes arrive through SystemEvents.
class Screens {
public:
    virtual ~Screens() = default;
    /// In the system's order: the primary screen first.
    virtual std::vector<ScreenDescription> screens() const = 0;
    /// The screen that holds the active window, else the primary one; none without screens.
    virtual std::optional<ScreenDescription> mainScreen() const = 0;
};

} // namespace quillabode
