#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quillabode {

/// The part of a breath. The settle comes once, before the first round; the other five form a cycle.
enum class BreathingPhase { settle, inhale, sip, hold, exhale, rest };

/// Every phase, in order.
inline constexpr std::array<BreathingPhase, 6> allBreathingPhases{BreathingPhase::settle, BreathingPhase::inhale,
                                                                  BreathingPhase::sip,    BreathingPhase::hold,
                                                                  BreathingPhase::exhale, BreathingPhase::rest};

std::string_view toString(BreathingPhase phase);
std::optional<BreathingPhase> breathingPhaseFromString(std::string_view raw);
/// What the user is asked to do: "Get comfortable", "Breathe in", ... (the rest reads like the hold).
std::string_view title(BreathingPhase phase);

} // namespace quillabode
