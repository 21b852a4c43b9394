/*
 * Adapts a lazily loaded input device to the voice's audio engine: start() passes the device's
 * samples to whichever tap is installed at that moment.
 */
#include "Intern/AssistantMicrophone.hpp"

#include <stdexcept>

namespace quillabode {

AssistantMicrophone::AssistantMicrophone(Loader loader) : loader_(std::move(loader)) {}

AssistantMicrophone::~AssistantMicrophone() { stop(); }

// The loader runs at most once; a null result is remembered too, so a missing device is not looked
// for again.
AudioInputDevice* AssistantMicrophone::device() {
    if (!loaded_) {
        loaded_ = true;
        if (loader_) device_ = loader_();
    }
    return device_.get();
}

InternAudioFormat AssistantMicrophone::inputFormat() {
    AudioInputDevice* input = device();
    if (!input || !input->isAvailable()) return {};
    return {static_cast<double>(AudioInputDevice::sampleRate), 1};
}

void AssistantMicrophone::installTap(std::size_t, InternAudioFormat, Tap tap) { tap_ = std::move(tap); }

void AssistantMicrophone::removeTap() { tap_ = nullptr; }

void AssistantMicrophone::start() {
    AudioInputDevice* input = device();
    if (!input) throw std::runtime_error("No microphone can be used here");
    // The device delivers on the main thread; the tap hands the samples to the recogniser's thread.
    const bool started = input->start([this](const std::int16_t* samples, std::size_t count) {
        // `tap_` is checked per delivery, so removeTap() silences a running device without
        // stopping it.
        if (tap_) tap_(samples, count);
    });
    if (!started) throw std::runtime_error("The microphone would not start");
    running_ = true;
}

void AssistantMicrophone::stop() {
    // Also covers a start() that threw, as running_ is set only after success.
    if (!running_) return;
    running_ = false;
    if (device_) device_->stop();
}

} // namespace quillabode
