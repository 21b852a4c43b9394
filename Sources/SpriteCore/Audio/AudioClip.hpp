#pragma once

#include <cstddef>
#include <vector>

namespace quillabode {

/// Decoded sound: interleaved samples from -1 to 1, mono or stereo, at one sample rate.
struct AudioClip {
    int sampleRate = 48000;
    /// 1 (mono) or 2 (left, right).
    int channels = 1;
    std::vector<float> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    double duration() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0; }

    /// The same sound at another rate, through a windowed-sinc filter whose cut-off follows the
    /// lower of the two rates, so down-sampling does not fold high tones back as noise.
    /// A rate that is not positive gives an empty clip.
    AudioClip resampled(int rate) const;

    bool operator==(const AudioClip&) const = default;
};

} // namespace quillabode
