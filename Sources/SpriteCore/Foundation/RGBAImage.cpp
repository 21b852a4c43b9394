/*
 * Converts colours between straight and premultiplied alpha, and reads, writes and resamples a
 * tightly packed buffer of four bytes per pixel. Pixel access goes through offset(), which checks
 * no bounds, so callers must keep coordinates inside the image. An image asked for with a zero or
 * negative side keeps both sides at 0 and holds no bytes.
 */
#include "Foundation/RGBAImage.hpp"

namespace quillabode {

namespace {

std::uint8_t multiply(std::uint8_t component, std::uint8_t alpha) {
    // Rounded x × a ÷ 255 without division.
    const unsigned product = static_cast<unsigned>(component) * alpha + 128;
    // With 200 at alpha 128: 25600 + 128 = 25728, plus 25728 >> 8 = 100 gives 25828, and >> 8
    // gives 100. Alpha 255 returns the component unchanged.
    return static_cast<std::uint8_t>((product + (product >> 8)) >> 8);
}

} // namespace

RGBAPixel RGBAPixel::premultiplied(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    return RGBAPixel{multiply(red, alpha), multiply(green, alpha), multiply(blue, alpha), alpha};
}

RGBAPixel RGBAPixel::unpremultiplied() const {
    if (alpha == 0) return RGBAPixel{};
    auto divide = [this](std::uint8_t component) {
        // Adding half of alpha rounds to nearest. The round trip can lose a step: 200 at alpha 128
        // is stored as 100 and comes back as 25564 / 128 = 199.
        const unsigned value = (static_cast<unsigned>(component) * 255 + alpha / 2) / alpha;
        // A component larger than its alpha, which setPixel() accepts, would pass 255 and wrap in
        // the cast.
        return static_cast<std::uint8_t>(value > 255 ? 255 : value);
    };
    return RGBAPixel{divide(red), divide(green), divide(blue), alpha};
}

RGBAImage::RGBAImage(int width, int height) {
    if (width <= 0 || height <= 0) return;
    width_ = width;
    height_ = height;
    // Widened before multiplying, so the byte count is not computed in int.
    bytes_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

RGBAPixel RGBAImage::pixel(int x, int y) const {
    const std::uint8_t* p = bytes_.data() + offset(x, y);
    return RGBAPixel{p[0], p[1], p[2], p[3]};
}

void RGBAImage::setPixel(int x, int y, RGBAPixel pixel) {
    std::uint8_t* p = bytes_.data() + offset(x, y);
    p[0] = pixel.red;
    p[1] = pixel.green;
    p[2] = pixel.blue;
    p[3] = pixel.alpha;
}

std::vector<std::uint8_t> RGBAImage::alphaMap() const {
    std::vector<std::uint8_t> map(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = bytes_[i * 4 + 3];
    return map;
}

RGBAImage RGBAImage::resampledNearest(int width, int height) const {
    RGBAImage result(width, height);
    // An empty source still gives an image of the requested size, fully transparent.
    if (result.isEmpty() || isEmpty()) return result;
    // The source column depends only on the target column, so it is worked out once for all rows.
    // From width 6 to 2: 1 × 6 / 4 = 1 and 3 × 6 / 4 = 4, the middles of columns 0–2 and 3–5.
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        columns[static_cast<std::size_t>(i)] =
            static_cast<int>((static_cast<std::int64_t>(2 * i + 1) * width_) / (2 * static_cast<std::int64_t>(width)));
    for (int row = 0; row < height; ++row) {
        const int sourceRow = static_cast<int>((static_cast<std::int64_t>(2 * row + 1) * height_) /
                                               (2 * static_cast<std::int64_t>(height)));
        const std::uint8_t* source = bytes_.data() + offset(0, sourceRow);
        std::uint8_t* target = result.bytes_.data() + result.offset(0, row);
        for (int column = 0; column < width; ++column) {
            const std::uint8_t* p = source + static_cast<std::size_t>(columns[static_cast<std::size_t>(column)]) * 4;
            target[0] = p[0];
            target[1] = p[1];
            target[2] = p[2];
            target[3] = p[3];
            target += 4;
        }
    }
    return result;
}

} // namespace quillabode
