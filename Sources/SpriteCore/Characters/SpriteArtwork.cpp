/*
 * Loads a character's PNG, redraws it on its art-pixel grid and answers where it is opaque. The
 * constructor does all the work in order: decode, choose the grid, redraw, then derive the alpha
 * map, the outline and the opaque bounds from the redrawn image. visibleRect and opaque only read
 * those results. Image rows run from the top down while points and rectangles have y up, so both
 * the bounds and the hit test flip y.
 */
#include "Characters/SpriteArtwork.hpp"

#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacter.hpp"
#include "Characters/PixelArtwork.hpp"
#include "Foundation/PNGCodec.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

// Clamps before scaling so that the cast to a byte can't wrap; 0.79 becomes 201.
std::uint8_t component(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

/// Every pixel keeps the art's shape and takes the pale colour, its alpha scaled by the opacity.
RGBAImage makeOutline(const RGBAImage& art) {
    RGBAImage outline(art.width(), art.height());
    const std::uint8_t red = component(SpriteArtwork::outlineRed);
    const std::uint8_t green = component(SpriteArtwork::outlineGreen);
    const std::uint8_t blue = component(SpriteArtwork::outlineBlue);
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x) {
            // An art alpha of 128 becomes 128 * 0.9 = 115.2, so 115, and fully transparent pixels
            // stay transparent.
            const auto alpha = component(art.alpha(x, y) / 255.0 * SpriteArtwork::outlineOpacity);
            outline.setPixel(x, y, RGBAPixel::premultiplied(red, green, blue, alpha));
        }
    return outline;
}

} // namespace

SpriteArtwork::SpriteArtwork(std::string_view resourceName)
    : SpriteArtwork(resourceName, Companion::resourceFolder()) {}

SpriteArtwork::SpriteArtwork(std::string_view resourceName, const std::optional<std::filesystem::path>& resources) {
    std::optional<RGBAImage> loaded;
    if (resources) {
        try {
            loaded = PNGCodec::decode(*resources / (std::string(resourceName) + ".png"));
        } catch (const std::exception&) {
            // A missing or broken resource leaves the artwork empty.
        }
    }
    // Chosen even when loading failed, so grid() has a usable value for an empty artwork too.
    grid_ = gridFor(resourceName, loaded ? std::optional<Size>(Size{static_cast<double>(loaded->width()),
                                                                    static_cast<double>(loaded->height())})
                                         : std::nullopt);
    // Leaves the member defaults in place; the empty alpha map is what opaque later takes as the
    // sign that there is no image.
    if (!loaded) return;

    image_ = PixelArtwork::image(*loaded, grid_);
    // The size comes from the redrawn image, not from the file, because alpha_ is indexed with
    // this width.
    width_ = image_->width();
    height_ = image_->height();
    alpha_ = image_->alphaMap();
    if (resourceName == "zozed") lightOutline_ = makeOutline(*image_);

    // The bounds start inside out, so the first opaque pixel sets all four, and maxRow stays -1 if
    // there is none.
    int minColumn = width_, maxColumn = -1, minRow = height_, maxRow = -1;
    for (int row = 0; row < height_; ++row)
        for (int column = 0; column < width_; ++column)
            if (opaqueAt(column, row)) {
                minColumn = std::min(minColumn, column);
                maxColumn = std::max(maxColumn, column);
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row);
            }
    if (maxRow >= 0) {
        const double w = width_;
        const double h = height_;
        // The + 1 makes the last column and row count in full. In a 16 by 28 image with columns 2
        // to 13 and rows 4 to 27 opaque, this gives x 0.125, y 0, width 0.75 and height 24 / 28.
        normalizedOpaqueRect_ =
            Rect(minColumn / w, 1 - (maxRow + 1) / h, (maxColumn - minColumn + 1) / w, (maxRow - minRow + 1) / h);
    }
}

ArtPixelGrid SpriteArtwork::gridFor(std::string_view resourceName, const std::optional<Size>& imageSize) {
    if (resourceName == "zozed") return ArtPixelGrid::zozed();
    if (resourceName == "vida-breathing" || resourceName == "vida-breathing-eyes-open" ||
        resourceName == "vida-breathing-eyes-half-closed" || resourceName == "meditation")
        return ArtPixelGrid::vida();
    if (resourceName == "intern") return ArtPixelGrid::intern();
    return ArtPixelGrid::fromSource(imageSize.value_or(Size{128, 224}), 8);
}

// Does no range check: the callers must pass a column and row inside the image, and alpha_ must
// not be empty. An alpha equal to the threshold does not count as opaque.
bool SpriteArtwork::opaqueAt(int column, int row) const {
    return alpha_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(column)] >
           ManifestCharacter::opaqueThreshold;
}

Rect SpriteArtwork::visibleRect(const Rect& frame, bool mirrored) const {
    const Rect& n = normalizedOpaqueRect_;
    // Mirroring swaps the side margins. With opaque x from 0.1 to 0.7 in a frame 100 wide, the
    // left edge moves from 10 to 30 and the width stays 60.
    const double x = mirrored ? frame.minX() + frame.width() * (1 - n.maxX()) : frame.minX() + frame.width() * n.minX();
    return Rect(x, frame.minY() + frame.height() * n.minY(), frame.width() * n.width(), frame.height() * n.height());
}

bool SpriteArtwork::opaque(double x, double y, bool includingLightOutline) const {
    // Written as a negation so that a NaN coordinate misses.
    if (!(x >= 0 && x < 1 && y >= 0 && y < 1)) return false;
    if (alpha_.empty()) return true;
    const int column = std::clamp(static_cast<int>(x * width_), 0, width_ - 1);
    // y = 0 gives exactly height_, one past the last row, and the clamp brings it back to the
    // bottom row.
    const int row = std::clamp(static_cast<int>((1 - y) * height_), 0, height_ - 1);
    if (opaqueAt(column, row)) return true;
    if (!includingLightOutline || !lightOutline_) return false;
    // Looks at all eight neighbours, diagonals included, and skips those off the canvas, so the
    // outline's hit area is one art pixel wide.
    for (int r = row - 1; r <= row + 1; ++r)
        for (int c = column - 1; c <= column + 1; ++c) {
            if ((r == row && c == column) || r < 0 || c < 0 || r >= height_ || c >= width_) continue;
            if (opaqueAt(c, r)) return true;
        }
    return false;
}

} // namespace quillabode
