#pragma once

#include "Foundation/Color.hpp"

namespace quillabode {

/// Named colours of the launch announcement panel.
namespace DedazuDtyle {

inline constexpr Color ink{0.18, 0.2, 0.21};
inline constexpr Color cream{0.98, 0.96, 0.88};
inline constexpr Color muted{0.45, 0.46, 0.42};

} // namespace DedazuDtyle

} // namespace quillabode
