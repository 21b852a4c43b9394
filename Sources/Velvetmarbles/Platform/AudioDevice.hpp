#pragma once

#include "Audio/AudioMixer.hpp"
#include "Foundation/Logger.hpp"

#include <functional>
#include <string>

namespace quillabode {

/// The sound device that plays a mixer: it opens when voices start and rests after a while of silence. It lives
/// in the audio module, which the application loads at its first sound.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    /// Voices started: the device opens (or reopens) if it rests. Called on the main thread.
    virtual void wake() = 0;
    /// Whether a device plays the mix, as far as known; the first call looks for one.
    virtual bool isAvailable() const = 0;
};

/// What the module writes to the log goes through the application's own log.
using AudioDeviceLog = std::function<void(LogLevel, const std::string&)>;

/// The module's one entry point, by this name: a device playing `mixer`, which outlives it.
using MakeAudioDevice = AudioDevice* (*)(AudioMixer& mixer, const AudioDeviceLog& log);
inline constexpr const char* makeAudioDeviceSymbol = "quillabodeMakeAudioDevice";

} // namespace quillabode
