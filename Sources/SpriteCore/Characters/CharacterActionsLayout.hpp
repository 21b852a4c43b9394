#pragma once

#include "Characters/BubblePlacement.hpp"

namespace quillabode {

/// The quick-actions panel's sizes and where its pointer sits.
namespace CharacterActionsLayout {

inline constexpr Size size{246, 160};
/// The panel when it also shows the coding-agent meter's usage.
inline constexpr Size dodiSize{272, 228};
/// From the panel's bottom edge to the pointer, which aims at the character's face.
inline constexpr double pointerOffset = 116;
inline constexpr double gap = 8;

/// The panel beside the art (screen rectangle), its pointer aimed at `faceY`.
BubblePlacement resolve(const Rect& artwork, double faceY, const Rect& visible, Size size,
                        std::span<const Rect> avoiding);

} // namespace CharacterActionsLayout

} // namespace quillabode
