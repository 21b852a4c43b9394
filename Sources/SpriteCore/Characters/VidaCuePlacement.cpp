#include "Characters/VidaCuePlacement.hpp"

namespace quillabode::VidaCuePlacement {

namespace {

// The centre line of the guide's mouth with empty lungs, inside her art rectangle (178 / 258 of its height).
double mouthLine(const Rect& artwork) { return artwork.minY() + artwork.height() * 0.689922480620155; }

} // namespace

BubblePlacement resolve(const Rect& sprite, const Rect& artwork, const Rect& occupied, const Rect& visible, Size size,
                        std::span<const Rect> avoiding) {
    const Rect figure = occupied.offsetBy(sprite.minX(), sprite.minY());
    const double mouthY = sprite.minY() + mouthLine(artwork);
    return BubblePlacement::resolve(figure, mouthY, visible, size, pointerOffset, reserveWidth, gap, avoiding);
}

} // namespace quillabode::VidaCuePlacement
