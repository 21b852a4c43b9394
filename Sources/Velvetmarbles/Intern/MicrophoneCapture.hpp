#pragma once

#include "Orlek/Recorder.hpp"
#include "Platform/AudioInput.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace quillabode {

/// The recorder's microphone on the audio module's input device: it writes the samples to the recording as a
/// 16 kHz mono WAV file and meters each period between two readings. When the module or an input device is
/// missing it reports "not available" and records nothing.
class MicrophoneCapture final : public orlek::AudioCapture {
public:
    /// Gives the input device on first use; none when there is no way to record here.
    using Loader = std::function<std::unique_ptr<AudioInputDevice>()>;

    explicit MicrophoneCapture(Loader loader);
    ~MicrophoneCapture() override;

    /// The input device of the audio module at `module`, loaded once; none (with a log line) when the module
    /// cannot be loaded.
    static std::unique_ptr<AudioInputDevice> loadModuleInput(const std::filesystem::path& module);

    bool isAvailable() override;
    bool start(const std::filesystem::path& file) override;
    double averagePower() override;
    double currentTime() override;
    void stop() override;

private:
    AudioInputDevice* device();
    void received(const std::int16_t* samples, std::size_t count);

    Loader loader_;
    std::unique_ptr<AudioInputDevice> device_;
    bool loaded_ = false;
    std::unique_ptr<orlek::WavWriter> writer_;
    std::size_t frames_ = 0;
    // Sum of squares and count since the last reading of the meter.
    double periodSquares_ = 0;
    std::size_t periodCount_ = 0;
    double lastPower_ = -160;
};

} // namespace quillabode
