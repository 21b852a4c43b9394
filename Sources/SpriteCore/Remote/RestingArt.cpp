/*
 * Crops a picture to its opaque pixels once, at construction, and then answers where that crop is
 * drawn and whether a point hits it. Image rows run downward while rectangles run upward, so the
 * constructor and contains each flip y. The cropped image, its alpha map and the normalized bounds
 * are set together or all stay at their defaults.
 */
#include "Remote/RestingArt.hpp"

#include "Foundation/PNGCodec.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

/// Opaque means alpha above this, everywhere in the application.
constexpr std::uint8_t opaqueAlpha = 20;

} // namespace

RestingArt::RestingArt(const RGBAImage& picture) {
    const int width = picture.width();
    const int height = picture.height();
    // The box starts inverted, so maxX is still -1 after the scan when no pixel was opaque enough.
    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (picture.alpha(x, y) <= opaqueAlpha) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return;
    const int cropWidth = maxX - minX + 1;
    const int cropHeight = maxY - minY + 1;
    // The row below the last opaque one becomes the bottom edge. In a picture 100 high with opaque
    // rows 10 to 29, y is 1 - 30/100 = 0.7 and the height 0.2.
    normalizedBounds_ = Rect(static_cast<double>(minX) / width, 1.0 - static_cast<double>(maxY + 1) / height,
                             static_cast<double>(cropWidth) / width, static_cast<double>(cropHeight) / height);
    image_ = RGBAImage(cropWidth, cropHeight);
    for (int y = 0; y < cropHeight; ++y)
        for (int x = 0; x < cropWidth; ++x)
            image_.setPixel(x, y, picture.pixel(minX + x, minY + y));
    alpha_ = image_.alphaMap();
}

RestingArt RestingArt::load(const std::optional<std::filesystem::path>& file) {
    if (!file) return {};
    try {
        return RestingArt(PNGCodec::decode(*file));
    } catch (const std::exception&) {
        return {};
    }
}

Rect RestingArt::drawingRect(const Rect& artwork, bool usesCanvas) const {
    if (!usesCanvas) return artwork;
    return Rect(artwork.minX() + normalizedBounds_.minX() * artwork.width(),
                artwork.minY() + normalizedBounds_.minY() * artwork.height(),
                normalizedBounds_.width() * artwork.width(), normalizedBounds_.height() * artwork.height());
}

bool RestingArt::contains(Point point, const Rect& artRect) const {
    if (alpha_.empty() || artRect.width() <= 0 || artRect.height() <= 0) return false;
    if (point.x < artRect.minX() || point.x >= artRect.maxX() || point.y < artRect.minY() || point.y >= artRect.maxY())
        return false;
    const int w = width();
    const int h = height();
    const auto column = std::clamp(static_cast<int>((point.x - artRect.minX()) / artRect.width() * w), 0, w - 1);
    // A point on the bottom edge gives exactly h, one past the last row, so the clamp is needed to
    // stay inside alpha_.
    const auto row = std::clamp(static_cast<int>((1 - (point.y - artRect.minY()) / artRect.height()) * h), 0, h - 1);
    return alpha_[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(column)] >
           opaqueAlpha;
}

} // namespace quillabode
