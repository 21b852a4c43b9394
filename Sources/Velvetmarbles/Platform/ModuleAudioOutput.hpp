#pragma once

#include "Audio/AudioOutput.hpp"
#include "Platform/AudioDevice.hpp"

#include <QObject>

#include <filesystem>
#include <memory>

namespace quillabode {

/// The application's audio output: it owns the mixer from the start, and loads the audio module (Qt Multimedia
/// on PulseAudio) at the first sound, so a companion that stays quiet maps no sound libraries and opens no
/// connection to the sound server. Without the module or a device everything stays silent: a line in the log,
/// no dialog, no waiting.
class ModuleAudioOutput final : public QObject, public AudioOutput {
    Q_OBJECT
public:
    static constexpr int mixRate = 48000;

    explicit ModuleAudioOutput(std::filesystem::path module, QObject* parent = nullptr);
    ~ModuleAudioOutput() override;

    AudioMixer& mixer() override { return mixer_; }
    /// Looks for the module and a device when nothing did yet.
    bool isAvailable() const override;

    /// The module's file beside the running program, or where an installation keeps it.
    static std::filesystem::path besideProgram();

private:
    /// The module's device, loaded on first use; none when the module cannot be loaded.
    AudioDevice* device() const;
    void wake();

    AudioMixer mixer_;
    std::filesystem::path module_;
    mutable std::unique_ptr<AudioDevice> device_;
    mutable bool loadFailed_ = false;
};

} // namespace quillabode
