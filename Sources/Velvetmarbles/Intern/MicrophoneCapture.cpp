#include "Intern/MicrophoneCapture.hpp"

#include "Foundation/Logger.hpp"

#include <algorithm>
#include <cmath>

#include <dlfcn.h>

namespace quillabode {

MicrophoneCapture::MicrophoneCapture(Loader loader) : loader_(std::move(loader)) {}

MicrophoneCapture::~MicrophoneCapture() { stop(); }

std::unique_ptr<AudioInputDevice> MicrophoneCapture::loadModuleInput(const std::filesystem::path& module) {
    // Only the named file, never a search path; the output may have loaded it already, which is the same handle.
    void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto make = library ? reinterpret_cast<MakeAudioInput>(dlsym(library, makeAudioInputSymbol)) : nullptr;
    if (make == nullptr) {
        const char* reason = dlerror();
        Log::error(Log::format("The microphone is not available: the audio module could not be loaded (%@)",
                               {reason ? reason : module.string()}));
        if (library) dlclose(library);
        return nullptr;
    }
    const AudioDeviceLog log = [](LogLevel level, const std::string& line) { Log::write(level, line); };
    return std::unique_ptr<AudioInputDevice>(make(log));
}

AudioInputDevice* MicrophoneCapture::device() {
    if (!loaded_) {
        loaded_ = true;
        if (loader_) device_ = loader_();
    }
    return device_.get();
}

bool MicrophoneCapture::isAvailable() {
    AudioInputDevice* input = device();
    return input != nullptr && input->isAvailable();
}

bool MicrophoneCapture::start(const std::filesystem::path& file) {
    stop();
    AudioInputDevice* input = device();
    if (input == nullptr) return false;
    frames_ = 0;
    periodSquares_ = 0;
    periodCount_ = 0;
    lastPower_ = -160;
    // Samples arrive from the event loop, so the file can be opened once the device runs; a device that does
    // not start leaves the file untouched.
    if (!input->start([this](const std::int16_t* samples, std::size_t count) { received(samples, count); }))
        return false;
    auto writer = std::make_unique<orlek::WavWriter>(file, AudioInputDevice::sampleRate, 1);
    if (!writer->isOpen()) {
        input->stop();
        return false;
    }
    writer_ = std::move(writer);
    return true;
}

void MicrophoneCapture::received(const std::int16_t* samples, std::size_t count) {
    if (!writer_) return;
    writer_->append(samples, count);
    frames_ += count;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = samples[i] / 32768.0;
        periodSquares_ += x * x;
    }
    periodCount_ += count;
}

double MicrophoneCapture::averagePower() {
    // A period in which the device delivered nothing reads as the one before it, as a meter holds its value.
    if (periodCount_ > 0) {
        const double mean = periodSquares_ / static_cast<double>(periodCount_);
        lastPower_ = mean > 0 ? std::max(10 * std::log10(mean), -160.0) : -160.0;
        periodSquares_ = 0;
        periodCount_ = 0;
    }
    return lastPower_;
}

double MicrophoneCapture::currentTime() { return static_cast<double>(frames_) / AudioInputDevice::sampleRate; }

void MicrophoneCapture::stop() {
    if (!writer_) return;
    if (device_) device_->stop();
    writer_->finish();
    writer_.reset();
}

} // namespace quillabode
