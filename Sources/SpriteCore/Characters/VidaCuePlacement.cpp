/*
 * Moves the figure's rectangle and the mouth's height from panel to screen coordinates, then
 * leaves the choice of place to BubblePlacement.
 */
#include "Characters/VidaCuePlacement.hpp"

#include "Breathing/VidaMouthGeometry.hpp"

namespace quillabode::VidaCuePlacement {

BubblePlacement resolve(const Rect& sprite, const Rect& artwork, const Rect& occupied, const Rect& visible, Size size,
                        std::span<const Rect> avoiding) {
    const Rect figure = occupied.offsetBy(sprite.minX(), sprite.minY());
    // The mouth with empty lungs: the cue's pointer meets it.
    const double mouthY = sprite.minY() + VidaMouthGeometry(artwork, 0).center.y;
    // Both moved values must be in the same coordinates as visible.
    return BubblePlacement::resolve(figure, mouthY, visible, size, pointerOffset, reserveWidth, gap, avoiding);
}

} // namespace quillabode::VidaCuePlacement
