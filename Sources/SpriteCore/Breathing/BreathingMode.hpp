#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quillabode {

/// The breathing pattern the user picks; each but custom has fixed lengths (see BreathingSettings).
enum class BreathingMode { calm, reset, box, fourSevenEight, custom };

/// Every mode, in the order they are offered and matched.
inline constexpr std::array<BreathingMode, 5> allBreathingModes{BreathingMode::calm, BreathingMode::reset,
                                                                BreathingMode::box, BreathingMode::fourSevenEight,
                                                                BreathingMode::custom};

std::string_view toString(BreathingMode mode);
std::optional<BreathingMode> breathingModeFromString(std::string_view raw);
/// "Calm", "Reset", "Box · 4–4–4–4", "4–7–8", "Custom".
std::string_view title(BreathingMode mode);

} // namespace quillabode
