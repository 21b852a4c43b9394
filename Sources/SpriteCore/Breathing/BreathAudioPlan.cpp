#include "Breathing/BreathAudioPlan.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {
/// The cue may start only this close to the beginning of a phase; later it would clip the breath.
constexpr double voiceStartWindow = 0.08;
/// Silence between the end of the cue and the breath sound.
constexpr double voiceGap = 0.12;
/// A shorter window is not worth a breath sound.
constexpr double shortestBreathWindow = 0.15;
} // namespace

BreathAudioPlan::BreathAudioPlan(double duration, double elapsed, double voiceDuration, double breathDuration,
                                 bool voice, bool breath) {
    const double d = duration;
    double e = elapsed;
    if (e >= d) e = d;
    if (!(e >= 0)) e = 0;
    // A length that is not a usable number counts as a missing sound.
    const double voiceLength = std::isfinite(voiceDuration) && voiceDuration > 0 ? voiceDuration : 0.0;
    const double breathLength = std::isfinite(breathDuration) && breathDuration > 0 ? breathDuration : 0.0;

    double lead = 0;
    if (voice) {
        const double v = std::min(d, voiceLength);
        if (e < std::min(v, voiceStartWindow)) voiceOffset = 0.0;
        lead = v + voiceGap;
    }

    const double window = d - lead;
    breathRate = window > 0 ? std::clamp(breathLength / window, 0.5, 2.0) : 1.0;
    breathOffset = e >= lead ? breathRate * (e - lead) : 0.0;
    if (breath && e < d && breathLength > 0 && window > shortestBreathWindow && breathOffset < breathLength)
        breathDelay = std::max(lead - e, 0.0);
}

} // namespace quillabode
