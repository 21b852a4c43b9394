#pragma once

#include "Audio/AudioOutput.hpp"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>

#include <memory>

class QAudioSink;

namespace quillabode {

class MixerStream;

/// Plays the mixer through Qt Multimedia's QAudioSink (PulseAudio), which pulls the mix on the main
/// thread. The sink runs only while something sounds and for a short while after, so an idle
/// application keeps no audio stream open. Without an audio device everything stays silent: no
/// error dialog, no waiting; the device is looked for again at the next sound.
class QtAudioOutput final : public QObject, public AudioOutput {
    Q_OBJECT
public:
    /// The sink stops after this much silence.
    static constexpr double restAfterSeconds = 2.0;

    explicit QtAudioOutput(QObject* parent = nullptr);
    ~QtAudioOutput() override;

    AudioMixer& mixer() override { return mixer_; }
    /// Whether a device plays the mix (as far as we know; a device that goes away is noticed at the next sound).
    bool isAvailable() const override;

private:
    void wake();
    void rest();
    bool openSink();
    void closeSink();

    AudioMixer mixer_;
    QAudioDevice device_;
    QAudioFormat format_;
    QAudioSink* sink_ = nullptr;
    MixerStream* stream_ = nullptr;
    bool failed_ = false;
    bool reportedSilence_ = false;
};

} // namespace quillabode
