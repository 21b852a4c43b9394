/*
 * Converts breathing modes to raw names and display titles, and raw names back to modes. The
 * lookup goes through toString for the entries of allBreathingModes, so a new mode needs a place
 * in that array as well as in both switches.
 */
#include "Breathing/BreathingMode.hpp"

namespace quillabode {

std::string_view toString(BreathingMode mode) {
    switch (mode) {
    case BreathingMode::calm: return "calm";
    case BreathingMode::reset: return "reset";
    case BreathingMode::box: return "box";
    case BreathingMode::fourSevenEight: return "fourSevenEight";
    case BreathingMode::custom: return "custom";
    }
    return "calm";
}

std::optional<BreathingMode> breathingModeFromString(std::string_view raw) {
    // The match is exact: "box" finds its mode, "Box" gives nullopt.
    for (const auto mode : allBreathingModes)
        if (toString(mode) == raw) return mode;
    return std::nullopt;
}

std::string_view title(BreathingMode mode) {
    switch (mode) {
    case BreathingMode::calm: return "Calm";
    case BreathingMode::reset: return "Reset";
    case BreathingMode::box: return "Box \u00b7 4\u20134\u20134\u20134";
    case BreathingMode::fourSevenEight: return "4\u20137\u20138";
    case BreathingMode::custom: return "Custom";
    }
    return "";
}

} // namespace quillabode
