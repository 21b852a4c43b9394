/*
 * Pulls the mix on demand into one growing buffer of interleaved left and right samples, then
 * measures levels over ranges of frames in it.
 */
#include "BufferAudioOutput.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode::testing {

void BufferAudioOutput::render(double seconds) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * mixer_.sampleRate()));
    const std::size_t start = samples_.size();
    // Two floats per frame: 0.01 s at 48000 Hz is 480 frames, so the buffer grows by 960.
    samples_.resize(start + frames * 2);
    mixer_.render(samples_.data() + start, frames);
}

double BufferAudioOutput::rms(int channel, std::size_t first, std::size_t last) const {
    // An end past the buffer is cut back, and an empty range counts as silence, which avoids
    // dividing by zero.
    last = std::min(last, frames());
    if (first >= last) return 0;
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double s = samples_[2 * i + static_cast<std::size_t>(channel)];
        sum += s * s;
    }
    return std::sqrt(sum / static_cast<double>(last - first));
}

double BufferAudioOutput::peak(std::size_t first, std::size_t last) const {
    last = std::min(last, frames());
    double result = 0;
    for (std::size_t i = 2 * first; i < 2 * last; ++i)
        result = std::max(result, std::abs(double(samples_[i])));
    return result;
}

} // namespace quillabode::testing
