#pragma once

#include "Clocks/WorldClockFormatter.hpp"
#include "Clocks/WorldClockRow.hpp"
#include "Clocks/WorldClockState.hpp"

#include <vector>

namespace quillabode {

/// The rows of the clocks at a moment.
namespace WorldClockPresentation {

WorldClockRow row(const WorldClockCity& city, Date at, const TimeZone& homeTimeZone, WorldClockFormatter& formatter,
                  bool isHome, bool isPinned);

/// Every city of the state in list order (home, pins, then the others by name).
std::vector<WorldClockRow> rows(const WorldClockState& state, Date at, const TimeZone& systemTimeZone,
                                WorldClockFormatter& formatter);

} // namespace WorldClockPresentation

} // namespace quillabode
