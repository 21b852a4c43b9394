#pragma once

#include "Characters/BubblePlacement.hpp"

namespace quillabode {

/// Places the breathing guide's cue panel beside her mouth.
namespace VidaCuePlacement {

/// The cue's pointer sits this far above its bottom edge.
inline constexpr double pointerOffset = 127;
/// A side must offer this much width even for a narrower cue.
inline constexpr double reserveWidth = 246;
inline constexpr double gap = 8;

/// `sprite` is the guide's panel frame on screen; `artwork` the art rectangle and `occupied` the part her
/// drawing covers, both in panel coordinates. The occupied part, moved to the screen, stands in for the art.
BubblePlacement resolve(const Rect& sprite, const Rect& artwork, const Rect& occupied, const Rect& visible, Size size,
                        std::span<const Rect> avoiding);

} // namespace VidaCuePlacement

} // namespace quillabode
