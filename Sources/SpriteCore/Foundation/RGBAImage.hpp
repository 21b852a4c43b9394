#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillabode {

/// One pixel of an RGBAImage: 8-bit components, colour premultiplied by alpha.
struct RGBAPixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    /// The premultiplied pixel of a colour given with straight (unassociated) alpha.
    static RGBAPixel premultiplied(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
    /// The colour with straight alpha again (a transparent pixel gives all zeros).
    RGBAPixel unpremultiplied() const;

    bool operator==(const RGBAPixel&) const = default;
};

/// A bitmap of premultiplied RGBA pixels, 8 bits per component, stored R, G, B, A in memory order,
/// rows from the top down, no padding. This is the byte layout of QImage::Format_RGBA8888_Premultiplied,
/// so views can draw it without converting.
class RGBAImage {
public:
    RGBAImage() = default;
    /// A fully transparent image; a zero or negative side gives an empty image.
    RGBAImage(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }
    std::size_t bytesPerRow() const { return static_cast<std::size_t>(width_) * 4; }

    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* data() { return bytes_.data(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    /// The pixel at column x, row y (0 is the top row). Both must be inside the image.
    RGBAPixel pixel(int x, int y) const;
    void setPixel(int x, int y, RGBAPixel pixel);
    std::uint8_t alpha(int x, int y) const { return bytes_[offset(x, y) + 3]; }

    /// The alpha bytes alone, width × height, rows from the top down.
    std::vector<std::uint8_t> alphaMap() const;

    /// Redrawn at the given size by nearest-neighbour sampling: target pixel i takes source pixel
    /// floor((i + 0.5) × source ÷ target), so an exact multiple keeps the centre of every block.
    RGBAImage resampledNearest(int width, int height) const;

    bool operator==(const RGBAImage&) const = default;

private:
    std::size_t offset(int x, int y) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

} // namespace quillabode
