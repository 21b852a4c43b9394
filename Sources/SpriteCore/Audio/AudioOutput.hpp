#pragma once

#include "Audio/AudioMixer.hpp"

namespace quillabode {

/// Where sounds are heard: a mixer that a device (or a test buffer) pulls from. The output owns
/// the mixer and outlives every player made on it.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    /// The mix this output plays; clips are prepared at its sample rate.
    virtual AudioMixer& mixer() = 0;
    /// False when no device plays the mix: voices still start and stop, but nothing is heard.
    virtual bool isAvailable() const = 0;
};

} // namespace quillabode
