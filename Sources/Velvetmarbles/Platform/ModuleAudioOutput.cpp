#include "Platform/ModuleAudioOutput.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <dlfcn.h>

namespace quillabode {

namespace {

constexpr const char* moduleFileName = "libquillabode-audio.so";

} // namespace

ModuleAudioOutput::ModuleAudioOutput(std::filesystem::path module, QObject* parent)
    : QObject(parent), mixer_(mixRate), module_(std::move(module)) {
    mixer_.setActivityHandler([this] {
        // Voices start on the main thread; a start from elsewhere still opens the sink there.
        QMetaObject::invokeMethod(
            this, [this] { wake(); }, Qt::AutoConnection);
    });
}

ModuleAudioOutput::~ModuleAudioOutput() {
    mixer_.setActivityHandler(nullptr);
    // The device goes before the mixer it plays. The module itself stays loaded: Qt may still hold its objects'
    // type information until the process ends.
    device_.reset();
}

std::filesystem::path ModuleAudioOutput::besideProgram() { return Paths::module(moduleFileName); }

bool ModuleAudioOutput::isAvailable() const {
    const AudioDevice* device = this->device();
    return device != nullptr && device->isAvailable();
}

void ModuleAudioOutput::wake() {
    if (AudioDevice* device = this->device()) device->wake();
}

AudioDevice* ModuleAudioOutput::device() const {
    if (device_ || loadFailed_) return device_.get();
    // The library comes from our own program's folder (or the path the caller chose), never from a search path.
    void* library = dlopen(module_.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto make = library ? reinterpret_cast<MakeAudioDevice>(dlsym(library, makeAudioDeviceSymbol)) : nullptr;
    if (make == nullptr) {
        const char* reason = dlerror();
        Log::error(Log::format("Interface sounds are silent: the audio module could not be loaded (%@)",
                               {reason ? reason : module_.string()}));
        if (library) dlclose(library);
        loadFailed_ = true;
        return nullptr;
    }
    const AudioDeviceLog log = [](LogLevel level, const std::string& line) { Log::write(level, line); };
    device_.reset(make(const_cast<AudioMixer&>(mixer_), log));
    return device_.get();
}

} // namespace quillabode
