/*
 * Resamples a clip by computing each output frame as a weighted sum of the input frames around its
 * moment in time. The weights are a sinc, which acts as the low-pass filter, times a Blackman
 * window, which brings it to zero at a finite distance.
 */
#include "Audio/AudioClip.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillabode {

namespace {

// Zero crossings of the sinc on each side; 16 keeps the pass band flat to about 90 % of Nyquist.
constexpr double zeroCrossings = 16;

double sinc(double x) {
    // At zero the quotient would be 0/0, so its limit is returned.
    if (std::abs(x) < 1e-12) return 1;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Blackman window over -1 … 1.
double blackman(double x) {
    if (std::abs(x) >= 1) return 0;
    return 0.42 + 0.5 * std::cos(std::numbers::pi * x) + 0.08 * std::cos(2 * std::numbers::pi * x);
}

} // namespace

AudioClip AudioClip::resampled(int rate) const {
    AudioClip result;
    result.sampleRate = rate;
    result.channels = channels;
    if (rate <= 0 || sampleRate <= 0 || channels <= 0) return result;
    if (rate == sampleRate) {
        result.samples = samples;
        return result;
    }
    const std::size_t inFrames = frames();
    const double ratio = static_cast<double>(rate) / sampleRate;
    // Rounding up keeps the tail: 3 frames from 44100 to 48000 Hz are 3.27 and become 4.
    const auto outFrames = static_cast<std::size_t>(std::ceil(static_cast<double>(inFrames) * ratio));
    result.samples.assign(outFrames * static_cast<std::size_t>(channels), 0.0f);

    // The filter's cut-off in input samples: the input's Nyquist when going up, the output's going down.
    const double cutoff = std::min(1.0, ratio);
    // A lower cut-off widens the sinc, so more input is needed: from 48000 to 24000 Hz the cut-off
    // is 0.5 and the reach 32 input frames on each side, against 16 when going up.
    const double halfWidth = zeroCrossings / cutoff;
    const auto lastFrame = static_cast<long long>(inFrames) - 1;
    std::vector<double> weights;
    for (std::size_t n = 0; n < outFrames; ++n) {
        const double t = static_cast<double>(n) / ratio;
        // The range is held within the clip, so input before its start and after its end counts as
        // silence.
        const auto first = std::max(0LL, static_cast<long long>(std::ceil(t - halfWidth)));
        const auto last = std::min(lastFrame, static_cast<long long>(std::floor(t + halfWidth)));
        weights.clear();
        for (long long k = first; k <= last; ++k) {
            const double d = t - static_cast<double>(k);
            // The factor cutoff keeps the loudness: at 0.5 about twice as many frames add up, each
            // with half the weight.
            weights.push_back(cutoff * sinc(cutoff * d) * blackman(d / halfWidth));
        }
        const auto stride = static_cast<std::size_t>(channels);
        // The weights depend only on time, so one set serves each channel of the interleaved
        // frame.
        for (std::size_t c = 0; c < stride; ++c) {
            double sum = 0;
            for (std::size_t i = 0; i < weights.size(); ++i)
                sum += weights[i] * samples[(static_cast<std::size_t>(first) + i) * stride + c];
            // The sinc's negative lobes can push a loud passage slightly past full scale, hence
            // the clamp.
            result.samples[n * stride + c] = static_cast<float>(std::clamp(sum, -1.0, 1.0));
        }
    }
    return result;
}

} // namespace quillabode
