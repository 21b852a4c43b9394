/*
 * Turns Qt's screens into descriptions in global points. The full list is first copied into plain
 * geometries and then converted by a function that reads no live screen, so its result depends on
 * its arguments alone. The single main screen takes the same conversion, with the origin read from
 * the current primary screen.
 */
#include "Platform/QtScreens.hpp"

#include "Platform/ScreenCoordinates.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace quillabode {

namespace {

QtScreenGeometry geometryOf(const QScreen* screen) {
    return QtScreenGeometry{screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()};
}

ScreenDescription describeOne(const QtScreenGeometry& screen, const QRect& primary) {
    // A backing scale below 1 or not finite counts as 1, as everywhere the scale is used.
    const double scale = screen.devicePixelRatio >= 1 ? screen.devicePixelRatio : 1;
    // Both rectangles are flipped about the same primary screen. On a 1920x1080 primary with a 40
    // pixel panel at the top, the available area (y 40, height 1040) gets global y 1080 - 1080 =
    // 0.
    return ScreenDescription{ScreenCoordinates::toGlobal(QRectF(screen.geometry), primary),
                             ScreenCoordinates::toGlobal(QRectF(screen.availableGeometry), primary), scale};
}

} // namespace

std::vector<ScreenDescription> QtScreens::describe(const std::vector<QtScreenGeometry>& screens,
                                                   std::size_t primaryIndex) {
    if (screens.empty()) return {};
    if (primaryIndex >= screens.size()) primaryIndex = 0;
    const QRect& primary = screens[primaryIndex].geometry;
    // The primary is placed first and skipped in the loop: three screens with primary index 1 come
    // out as 1, 0, 2.
    std::vector<ScreenDescription> result{describeOne(screens[primaryIndex], primary)};
    for (std::size_t index = 0; index < screens.size(); ++index)
        if (index != primaryIndex) result.push_back(describeOne(screens[index], primary));
    return result;
}

std::vector<ScreenDescription> QtScreens::screens() const {
    const auto all = QGuiApplication::screens();
    std::vector<QtScreenGeometry> geometries;
    std::size_t primaryIndex = 0;
    for (int index = 0; index < all.size(); ++index) {
        if (all[index] == QGuiApplication::primaryScreen()) primaryIndex = static_cast<std::size_t>(index);
        geometries.push_back(geometryOf(all[index]));
    }
    return describe(geometries, primaryIndex);
}

std::optional<ScreenDescription> QtScreens::mainScreen() const {
    const QScreen* screen = nullptr;
    // There is no focus window while another application is active, so the primary screen then
    // stands in.
    if (const QWindow* window = QGuiApplication::focusWindow()) screen = window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return std::nullopt;
    return describeOne(geometryOf(screen), ScreenCoordinates::primaryGeometry());
}

} // namespace quillabode
