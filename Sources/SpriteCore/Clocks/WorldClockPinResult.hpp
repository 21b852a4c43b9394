#pragma once

#include <string_view>

namespace quillabode {

/// The answer of pinning or unpinning a city on the tower's side faces.
enum class WorldClockPinResult { pinned, unpinned, unchanged, limitReached, homeCity, cityNotAdded };

std::string_view toString(WorldClockPinResult result);

} // namespace quillabode
