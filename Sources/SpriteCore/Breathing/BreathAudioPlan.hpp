#pragma once

#include <optional>

namespace quillabode {

/// How one phase sounds: whether the spoken cue starts, and when, where and how fast the breath
/// sound plays so that it fills the phase after the cue.
struct BreathAudioPlan {
    /// Present: start the spoken cue now at this position (always 0). Absent: do not start it.
    std::optional<double> voiceOffset;
    /// Present: start the breath sound after this many seconds. Absent: do not start it.
    std::optional<double> breathDelay;
    /// Position in the breath sound to start from.
    double breathOffset = 0;
    /// Playback rate of the breath sound, 0.5 to 2 (1 = normal speed).
    double breathRate = 1;

    BreathAudioPlan() = default;
    /// duration: the phase length; elapsed: time already spent in it; voiceDuration and
    /// breathDuration: the sounds' lengths (0 when missing); voice and breath: whether each is wanted.
    BreathAudioPlan(double duration, double elapsed, double voiceDuration, double breathDuration, bool voice,
                    bool breath);

    bool operator==(const BreathAudioPlan&) const = default;
};

} // namespace quillabode
