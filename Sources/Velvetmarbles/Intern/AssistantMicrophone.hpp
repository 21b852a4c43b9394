#pragma once

#include "Intern/CustomerInternVoice.hpp"
#include "Platform/AudioInput.hpp"

#include <functional>
#include <memory>

namespace quillabode {

/// The assistant's dictation input on the audio module's microphone (16 kHz mono). Without the module or
/// an input device its format is empty, which the voice reports as "no microphone".
class AssistantMicrophone final : public InternAudioEngine {
public:
    /// Gives the input device on first use; none when there is no way to record here.
    using Loader = std::function<std::unique_ptr<AudioInputDevice>()>;

    explicit AssistantMicrophone(Loader loader);
    ~AssistantMicrophone() override;

    InternAudioFormat inputFormat() override;
    void installTap(std::size_t bufferFrames, InternAudioFormat format, Tap tap) override;
    void removeTap() override;
    void start() override;
    void stop() override;

private:
    AudioInputDevice* device();

    Loader loader_;
    std::unique_ptr<AudioInputDevice> device_;
    bool loaded_ = false;
    bool running_ = false;
    Tap tap_;
};

} // namespace quillabode
