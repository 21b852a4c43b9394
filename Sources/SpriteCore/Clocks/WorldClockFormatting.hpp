#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/TimeZone.hpp"

#include <cstdint>
#include <string>

namespace quillabode {

/// Texts shared by the world clocks' rows, panel and names.
namespace WorldClockFormatting {

/// A signed offset as "+5:30", "-3:30", "0:00" or "+0:04:56" (seconds only when not zero).
std::string difference(std::int64_t seconds);

/// Calendar days from the home's date to the city's date at the moment (+1 when the city is already on
/// the next day); 0 when either date cannot be formed.
std::int64_t dayDifference(Date at, const TimeZone& cityTimeZone, const TimeZone& homeTimeZone);

} // namespace WorldClockFormatting

} // namespace quillabode
