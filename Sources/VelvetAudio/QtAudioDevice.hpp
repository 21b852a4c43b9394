#pragma once

#include "Platform/AudioDevice.hpp"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>

class QAudioSink;

namespace quillabode {

class MixerStream;

/// Plays a mixer through Qt Multimedia's QAudioSink (PulseAudio), which pulls the mix on the main thread. The
/// sink runs only while something sounds and for a short while after, so an idle application keeps no audio
/// stream open. Without an audio device everything stays silent: no error dialog, no waiting; the device is
/// looked for again at the next sound.
class QtAudioDevice final : public QObject, public AudioDevice {
    Q_OBJECT
public:
    /// The sink stops after this much silence.
    static constexpr double restAfterSeconds = 2.0;

    QtAudioDevice(AudioMixer& mixer, AudioDeviceLog log, QObject* parent = nullptr);
    ~QtAudioDevice() override;

    void wake() override;
    bool isAvailable() const override;

private:
    void rest();
    bool openSink();
    void closeSink();
    /// The default output now, with a log line when there is none (once until one comes back).
    QAudioDevice lookUpDevice() const;

    AudioMixer& mixer_;
    AudioDeviceLog log_;
    mutable QAudioDevice device_;
    mutable bool lookedUp_ = false;
    mutable bool reportedSilence_ = false;
    QAudioFormat format_;
    QAudioSink* sink_ = nullptr;
    MixerStream* stream_ = nullptr;
    bool failed_ = false;
};

} // namespace quillabode
