#pragma once

#include "Audio/InterfaceSoundCue.hpp"

#include <optional>

namespace quillabode {

/// Debounce and mute rules for interface sounds: bursts closer than 90 ms sound once.
struct InterfaceSoundGate {
    static constexpr double debounceSeconds = 0.09;

    /// Seconds since the reference date of the last permitted cue.
    std::optional<double> lastPlayed;

    void reset() { lastPlayed.reset(); }

    /// Whether the cue may sound at the time (seconds since the reference date). A refusal changes
    /// nothing; a permit records the time. A breathing-session completion is never debounced but
    /// still restarts the window. A time before the last one (the clock went back) is permitted.
    bool permits(InterfaceSoundCue cue, bool enabled, bool guidanceActive, bool characterMuted, double at);

    bool operator==(const InterfaceSoundGate&) const = default;
};

} // namespace quillabode
