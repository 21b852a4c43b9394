#pragma once

#include "Platform/AudioDevice.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quillabode {

/// The default microphone, 16 kHz mono 16-bit. It lives in the audio module beside the output device, so Qt
/// Multimedia stays out of a process that never records.
class AudioInputDevice {
public:
    using Samples = std::function<void(const std::int16_t* samples, std::size_t count)>;

    static constexpr int sampleRate = 16000;

    virtual ~AudioInputDevice() = default;
    /// Whether an input device is there now.
    virtual bool isAvailable() const = 0;
    /// Starts capturing; samples arrive on the main thread as the device delivers them. False when it cannot.
    virtual bool start(Samples samples) = 0;
    /// Delivers what the device still holds, then stops. Nothing arrives afterwards.
    virtual void stop() = 0;
};

/// The module's entry point for the microphone, by this name.
using MakeAudioInput = AudioInputDevice* (*)(const AudioDeviceLog& log);
inline constexpr const char* makeAudioInputSymbol = "quillabodeMakeAudioInput";

} // namespace quillabode
