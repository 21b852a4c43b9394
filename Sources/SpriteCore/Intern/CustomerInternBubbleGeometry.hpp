#pragma once

#include "Characters/BubblePlacement.hpp"
#include "Foundation/Geometry.hpp"

#include <optional>
#include <vector>

namespace quillabode {

/// Size and place of the calendar assistant's bubble beside its character. Everything is in global points
/// (y up), except the body rectangle, which is in the bubble's own coordinates (origin bottom left, y up).
struct CustomerInternBubbleGeometry {
    /// What the bubble holds, which decides the size it asks for.
    enum class Shape {
        /// The two action buttons and the footer.
        actions,
        /// The first setup step.
        welcome,
        /// Any later setup step, or a conversation.
        tall,
    };

    static constexpr double gap = 8;
    /// The bubble's top edge stands this far above the face, so the pointer aims at it.
    static constexpr double aboveFace = 40;

    static Size wantedSize(Shape shape);
    /// The visible frame of the first screen (in the system's order) whose visible frame meets the character's
    /// frame; else the main screen's; else the character's frame itself.
    static Rect visibleArea(const Rect& characterFrame, const std::vector<Rect>& visibleFrames,
                            const std::optional<Rect>& mainVisibleFrame);
    /// The wanted size, shrunk to 16 points less than the visible area where that is smaller; never larger.
    static Size size(Shape shape, const Rect& visible);
    /// Beside the art: `visibleArt` and `faceY` are measured from the character frame's bottom left.
    static BubblePlacement place(const Rect& characterFrame, const Rect& visibleArt, double faceY, const Rect& visible,
                                 Size size);
    /// Where the bubble's body is drawn inside bounds of `size`, leaving room for the pointer on its side.
    static Rect bodyRect(Size size, bool pointerOnLeft);
};

} // namespace quillabode
