/*
 * Works out the bubble's geometry from plain rectangles, without state. The area chosen by
 * visibleArea limits size, and both results go into place.
 */
#include "Intern/CustomerInternBubbleGeometry.hpp"

#include <algorithm>

namespace quillabode {

Size CustomerInternBubbleGeometry::wantedSize(Shape shape) {
    switch (shape) {
    case Shape::actions: return {246, 160};
    case Shape::welcome: return {420, 180};
    case Shape::tall: return {420, 420};
    }
    return {420, 420};
}

Rect CustomerInternBubbleGeometry::visibleArea(const Rect& characterFrame, const std::vector<Rect>& visibleFrames,
                                               const std::optional<Rect>& mainVisibleFrame) {
    for (const Rect& visible : visibleFrames)
        if (visible.intersects(characterFrame)) return visible;
    return mainVisibleFrame.value_or(characterFrame);
}

Size CustomerInternBubbleGeometry::size(Shape shape, const Rect& visible) {
    const Size wanted = wantedSize(shape);
    // In an area 300 points wide, the welcome shape gets 284 instead of 420.
    return {std::min(wanted.width, visible.width() - 16), std::min(wanted.height, visible.height() - 16)};
}

BubblePlacement CustomerInternBubbleGeometry::place(const Rect& characterFrame, const Rect& visibleArt, double faceY,
                                                    const Rect& visible, Size bubble) {
    const Rect artwork = visibleArt.offsetBy(characterFrame.minX(), characterFrame.minY());
    const double face = characterFrame.minY() + faceY;
    // The face's height is passed as measured from the bubble's bottom: 120 for a bubble 160 high.
    return BubblePlacement::resolve(artwork, face, visible, bubble, bubble.height - aboveFace, bubble.width, gap, {});
}

Rect CustomerInternBubbleGeometry::bodyRect(Size bubble, bool pointerOnLeft) {
    // At width 246 the body is 224 wide, with side margins of 17 and 5 when the pointer is on the
    // left, or 4 and 18 when it is on the right.
    return Rect(pointerOnLeft ? 17 : 4, 7, bubble.width - 22, bubble.height - 12);
}

} // namespace quillabode
