#pragma once

#include "Audio/AudioOutput.hpp"

#include <cstddef>
#include <vector>

namespace quillabode::testing {

/// An audio output without a device: the test pulls the mix into a buffer when it likes.
class BufferAudioOutput final : public AudioOutput {
public:
    explicit BufferAudioOutput(int sampleRate = 48000, bool available = true)
        : mixer_(sampleRate), available_(available) {}

    AudioMixer& mixer() override { return mixer_; }
    bool isAvailable() const override { return available_; }
    void setAvailable(bool available) { available_ = available; }

    /// Renders the next stretch of the mix and appends it to samples().
    void render(double seconds);
    /// Everything rendered so far: interleaved left, right.
    const std::vector<float>& samples() const { return samples_; }
    std::size_t frames() const { return samples_.size() / 2; }
    /// Root-mean-square level of one channel (0 left, 1 right) over frames [first, last).
    double rms(int channel, std::size_t first, std::size_t last) const;
    double rms(int channel) const { return rms(channel, 0, frames()); }
    /// The largest absolute sample of both channels over frames [first, last).
    double peak(std::size_t first, std::size_t last) const;

private:
    AudioMixer mixer_;
    bool available_;
    std::vector<float> samples_;
};

} // namespace quillabode::testing
