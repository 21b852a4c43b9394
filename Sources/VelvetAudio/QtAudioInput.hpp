#pragma once

#include "Platform/AudioInput.hpp"

#include <QObject>

class QAudioSource;
class QIODevice;

namespace quillabode {

/// The default microphone through Qt Multimedia's QAudioSource (PulseAudio), read on the main thread as data
/// arrives. Without an input device it says so and records nothing.
class QtAudioInput final : public QObject, public AudioInputDevice {
public:
    explicit QtAudioInput(AudioDeviceLog log, QObject* parent = nullptr);
    ~QtAudioInput() override;

    bool isAvailable() const override;
    bool start(Samples samples) override;
    void stop() override;

private:
    void drain();
    void close();

    AudioDeviceLog log_;
    QAudioSource* source_ = nullptr;
    QIODevice* io_ = nullptr;
    Samples samples_;
    // An odd byte left over from the last read.
    bool hasHalf_ = false;
    char half_ = 0;
};

} // namespace quillabode
