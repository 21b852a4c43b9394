#pragma once

#include "Characters/ArtPixelGrid.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/RGBAImage.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// A resource image of a built-in character turned into crisp pixel art: redrawn at one pixel per art
/// pixel, with an alpha map for hit tests and, for the focus light, a pale silhouette for its outline.
/// Immutable after creation.
class SpriteArtwork {
public:
    /// Loads "<resourceName>.png" from the application's resources. Never fails: a missing or unreadable
    /// image gives an empty artwork (no image, a 128 × 224 size, an empty alpha map).
    explicit SpriteArtwork(std::string_view resourceName);
    /// The same, from the given resource folder (nullopt: there is none).
    SpriteArtwork(std::string_view resourceName, const std::optional<std::filesystem::path>& resources);

    /// The grid a resource name is drawn on: the built-in grids for the focus light, the breathing guide's
    /// images and the intern, else measured from the image at 8 image pixels per art pixel.
    static ArtPixelGrid gridFor(std::string_view resourceName, const std::optional<Size>& imageSize);

    /// The pixel-exact image, absent when the resource is missing or unreadable.
    const std::optional<RGBAImage>& image() const { return image_; }
    /// The pale silhouette (only for "zozed").
    const std::optional<RGBAImage>& lightOutline() const { return lightOutline_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const ArtPixelGrid& grid() const { return grid_; }
    /// One alpha byte per pixel, rows from the top down; empty without an image.
    const std::vector<std::uint8_t>& alpha() const { return alpha_; }

    /// The bounding box of the opaque pixels in normalised coordinates (y up); (0, 0, 1, 1) when there is
    /// no image or no opaque pixel.
    const Rect& normalizedOpaqueRect() const { return normalizedOpaqueRect_; }

    /// The opaque part of the art placed in a frame that shows the whole canvas.
    Rect visibleRect(const Rect& frame, bool mirrored) const;

    /// Hit test at a normalised point; with the outline, a transparent pixel next to an opaque one also hits.
    /// Without an image every point inside the unit square hits.
    bool opaque(double x, double y, bool includingLightOutline) const;

    /// The outline's colour (its alpha is the silhouette's opacity).
    static constexpr double outlineRed = 0.79, outlineGreen = 0.87, outlineBlue = 0.84, outlineOpacity = 0.9;

private:
    bool opaqueAt(int column, int row) const;

    std::optional<RGBAImage> image_;
    std::optional<RGBAImage> lightOutline_;
    int width_ = 128;
    int height_ = 224;
    ArtPixelGrid grid_;
    std::vector<std::uint8_t> alpha_;
    Rect normalizedOpaqueRect_{0, 0, 1, 1};
};

} // namespace quillabode
