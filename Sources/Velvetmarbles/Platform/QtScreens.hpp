#pragma once

#include "Platform/Screens.hpp"

#include <QRect>
#include <vector>

namespace quillabode {

/// What Qt says of one screen, in its own coordinates.
struct QtScreenGeometry {
    QRect geometry;
    QRect availableGeometry;
    double devicePixelRatio = 1;
};

/// The screens through QGuiApplication: availableGeometry() follows the window manager's work
/// area, devicePixelRatio() is the backing scale.
class QtScreens final : public Screens {
public:
    std::vector<ScreenDescription> screens() const override;
    std::optional<ScreenDescription> mainScreen() const override;

    /// The conversion of a screen list with the primary screen at `primaryIndex`: the primary first,
    /// then the others in their order, all in global points.
    static std::vector<ScreenDescription> describe(const std::vector<QtScreenGeometry>& screens,
                                                   std::size_t primaryIndex);
};

} // namespace quillabode
