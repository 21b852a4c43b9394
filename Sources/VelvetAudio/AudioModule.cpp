// The audio module's entry point: the application loads this library at its first sound, so Qt Multimedia,
// PulseAudio and their codecs stay out of a process that never makes one.
#include "QtAudioDevice.hpp"
#include "QtAudioInput.hpp"

extern "C" __attribute__((visibility("default"))) quillabode::AudioDevice*
quillabodeMakeAudioDevice(quillabode::AudioMixer& mixer, const quillabode::AudioDeviceLog& log) {
    return new quillabode::QtAudioDevice(mixer, log);
}

// The loader looks the entry point up by this name; its type must match.
static_assert(std::is_same_v<decltype(&quillabodeMakeAudioDevice), quillabode::MakeAudioDevice>);

extern "C" __attribute__((visibility("default"))) quillabode::AudioInputDevice*
quillabodeMakeAudioInput(const quillabode::AudioDeviceLog& log) {
    return new quillabode::QtAudioInput(log);
}

static_assert(std::is_same_v<decltype(&quillabodeMakeAudioInput), quillabode::MakeAudioInput>);
