#pragma once

#include "Characters/ArtPixelGrid.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/RGBAImage.hpp"

#include <optional>

namespace quillabode {

/// Pixel-exact redraws and device-pixel alignment for the character views.
namespace PixelArtwork {

/// The image redrawn at exactly the canvas size, nearest-neighbour, one image pixel per art pixel.
/// An empty image comes back unchanged.
RGBAImage image(const RGBAImage& source, const ArtPixelGrid& grid);

/// The rectangle moved so that its origin lands on a device pixel of the screen. `originOnScreen` is the
/// rectangle's origin converted to global screen points, or nullopt when the view has no window (the
/// rectangle then comes back unchanged). The size never changes.
Rect aligned(const Rect& rect, const std::optional<Point>& originOnScreen, double backingScale);
/// `aligned` for a rectangle in a window's coordinates, the window's origin on screen given (nullopt: no window).
Rect alignedInWindow(const Rect& rect, const std::optional<Point>& windowOrigin, double backingScale);

} // namespace PixelArtwork

} // namespace quillabode
