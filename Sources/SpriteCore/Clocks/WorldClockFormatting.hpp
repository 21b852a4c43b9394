#pragma once

#include <cstdint>
#include <string>

namespace quillabode {

/// Texts shared by the world clocks' rows, panel and names.
namespace WorldClockFormatting {

/// A signed offset as "+5:30", "-3:30", "0:00" or "+0:04:56" (seconds only when not zero).
std::string difference(std::int64_t seconds);

} // namespace WorldClockFormatting

} // namespace quillabode
