#pragma once

#include "Focus/FocusTimer.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// Why the focus light paused itself.
enum class ZozedPauseReason { hidden, asleep };
std::string_view toString(ZozedPauseReason reason);
std::optional<ZozedPauseReason> zozedPauseReasonFromString(std::string_view raw);
/// "Paused while hidden", "Paused while asleep".
std::string_view title(ZozedPauseReason reason);

/// The focus light's look for a timer state.
struct ZozedTimerPresentation {
    enum class Light { red = 0, amber = 1, green = 2 };

    struct Color {
        double red, green, blue;
        bool operator==(const Color&) const = default;
    };
    /// The lamp colours in sRGB.
    static Color color(Light light);

    Light light = Light::amber;
    bool pulses = false;
    std::string statusTitle;
    std::string primaryTitle;

    ZozedTimerPresentation() = default;
    ZozedTimerPresentation(TimerPhase phase, TimerStatus status, std::optional<ZozedPauseReason> pauseReason);

    bool operator==(const ZozedTimerPresentation&) const = default;
};

/// The presentation of the timer without a pause reason.
ZozedTimerPresentation zozedPresentation(const FocusTimer& timer);

} // namespace quillabode
