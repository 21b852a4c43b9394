#pragma once

#include "Foundation/Color.hpp"
#include "Foundation/Geometry.hpp"

#include <array>

namespace quillabode {

/// The focus light's dialogue colours and the stepped-corner outline that every panel and dialogue button
/// draws.
namespace ZozedDialogueStyle {

inline constexpr Color ink{0.16, 0.2, 0.21};
inline constexpr Color paper{0.96, 0.97, 0.93};
inline constexpr Color teal{0.48, 0.65, 0.63};
inline constexpr Color hover{0.87, 0.91, 0.87};
inline constexpr Color pressed{0.24, 0.35, 0.34};

/// The twelve corners, in path order, of the rectangle with each corner notched by a square step of `cut`.
/// The outline is symmetric, so it reads the same with y up or y down.
std::array<Point, 12> steppedRect(const Rect& rect, double cut);

} // namespace ZozedDialogueStyle

} // namespace quillabode
