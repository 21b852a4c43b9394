#pragma once

#include "Foundation/Geometry.hpp"
#include "Foundation/RGBAImage.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace quillabode {

/// The still picture of a resting character: its picture cropped to the opaque pixels, where that crop lay in
/// the whole picture, and the hit test on it. Rectangles are in the view's coordinates, origin at the bottom
/// left, y up.
class RestingArt {
public:
    /// No picture: draws nothing and takes no clicks.
    RestingArt() = default;
    /// Crops the picture to the box of its pixels whose alpha is above 20.
    explicit RestingArt(const RGBAImage& picture);
    /// The picture in a PNG file; no picture when there is no file or it does not decode.
    static RestingArt load(const std::optional<std::filesystem::path>& file);

    /// The cropped picture; empty without one.
    const RGBAImage& image() const { return image_; }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    /// The crop as fractions of the whole picture, origin at the bottom left; (0, 0, 1, 1) when nothing was
    /// cropped or there is no picture.
    const Rect& normalizedBounds() const { return normalizedBounds_; }

    /// Where the picture is drawn for a character whose art fills `artwork`: the crop's place in it when the
    /// picture is a whole canvas, else `artwork` itself.
    Rect drawingRect(const Rect& artwork, bool usesCanvas) const;
    /// Whether the point lies on an opaque pixel of the picture drawn in `artRect`.
    bool contains(Point point, const Rect& artRect) const;

private:
    RGBAImage image_;
    std::vector<std::uint8_t> alpha_;
    Rect normalizedBounds_{0, 0, 1, 1};
};

} // namespace quillabode
