#pragma once

namespace quillabode {

/// An sRGB colour with components from 0 to 1; opaque unless an alpha is given.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    /// The colour from 8-bit components, as art palettes write them.
    static constexpr Color bytes(int red, int green, int blue, int alpha = 255) {
        return Color{red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0};
    }
    constexpr Color withAlpha(double newAlpha) const { return Color{red, green, blue, newAlpha}; }

    bool operator==(const Color&) const = default;
};

} // namespace quillabode
