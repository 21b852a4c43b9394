/*
 * Turns a pin result into its enumerator's own name as text; the return after the switch serves a
 * value outside the enumerators, which then reads as "unchanged".
 */
#include "Clocks/WorldClockPinResult.hpp"

namespace quillabode {

std::string_view toString(WorldClockPinResult result) {
    switch (result) {
    case WorldClockPinResult::pinned: return "pinned";
    case WorldClockPinResult::unpinned: return "unpinned";
    case WorldClockPinResult::unchanged: return "unchanged";
    case WorldClockPinResult::limitReached: return "limitReached";
    case WorldClockPinResult::homeCity: return "homeCity";
    case WorldClockPinResult::cityNotAdded: return "cityNotAdded";
    }
    return "unchanged";
}

} // namespace quillabode
