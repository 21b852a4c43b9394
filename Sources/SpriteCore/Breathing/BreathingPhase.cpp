/*
 * Converts breathing phases to raw names and to the instruction shown to the user, and raw names
 * back to phases. The lookup compares toString of each entry in allBreathingPhases, so a phase
 * left out of that array could be written but not read back.
 */
#include "Breathing/BreathingPhase.hpp"

namespace quillabode {

std::string_view toString(BreathingPhase phase) {
    switch (phase) {
    case BreathingPhase::settle: return "settle";
    case BreathingPhase::inhale: return "inhale";
    case BreathingPhase::sip: return "sip";
    case BreathingPhase::hold: return "hold";
    case BreathingPhase::exhale: return "exhale";
    case BreathingPhase::rest: return "rest";
    }
    return "settle";
}

std::optional<BreathingPhase> breathingPhaseFromString(std::string_view raw) {
    for (const auto phase : allBreathingPhases)
        if (toString(phase) == raw) return phase;
    return std::nullopt;
}

std::string_view title(BreathingPhase phase) {
    switch (phase) {
    case BreathingPhase::settle: return "Get comfortable";
    case BreathingPhase::inhale: return "Breathe in";
    case BreathingPhase::sip: return "A little more";
    case BreathingPhase::hold: return "Hold gently";
    case BreathingPhase::exhale: return "Breathe out";
    // Same text as the hold, so a title cannot identify a phase; use the raw name for that.
    case BreathingPhase::rest: return "Hold gently";
    }
    return "";
}

} // namespace quillabode
