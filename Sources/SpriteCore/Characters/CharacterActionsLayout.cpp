#include "Characters/CharacterActionsLayout.hpp"

namespace quillabode::CharacterActionsLayout {

BubblePlacement resolve(const Rect& artwork, double faceY, const Rect& visible, Size panel,
                        std::span<const Rect> avoiding) {
    // No reserve: the panel's own width decides whether a side has room.
    return BubblePlacement::resolve(artwork, faceY, visible, panel, pointerOffset, 0, gap, avoiding);
}

} // namespace quillabode::CharacterActionsLayout
