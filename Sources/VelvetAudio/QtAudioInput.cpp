/*
 * Records 16-bit mono sound from the default microphone and hands it to a callback as whole
 * samples. start() opens the source only once the sound server has answered and the device takes
 * the format; from then on each readyRead signal runs drain(). Source, stream and callback end
 * together in close(), which start() also runs first so that nothing of an earlier recording
 * carries over.
 */
#include "QtAudioInput.hpp"

#include "SoundServer.hpp"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>
#include <string>
#include <vector>

namespace quillabode {

QtAudioInput::QtAudioInput(AudioDeviceLog log, QObject* parent) : QObject(parent), log_(std::move(log)) {}

QtAudioInput::~QtAudioInput() { close(); }

bool QtAudioInput::isAvailable() const {
    return SoundServer::answers(log_) && !QMediaDevices::defaultAudioInput().isNull();
}

bool QtAudioInput::start(Samples samples) {
    close();
    if (!SoundServer::answers(log_)) return false;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        log_(LogLevel::info, "The microphone is not available on this system: no audio input device");
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        log_(LogLevel::error, "The microphone cannot record: the input device takes no 16 kHz mono format");
        return false;
    }
    samples_ = std::move(samples);
    source_ = new QAudioSource(device, format, this);
    io_ = source_->start();
    if (io_ == nullptr || source_->error() != QAudio::NoError) {
        log_(LogLevel::error, Log::format("The microphone could not be opened (error %@)",
                                          {std::to_string(static_cast<int>(source_->error()))}));
        close();
        return false;
    }
    connect(io_, &QIODevice::readyRead, this, [this] { drain(); });
    return true;
}

void QtAudioInput::stop() {
    if (source_ == nullptr) return;
    // Bytes that came in since the last signal still wait in the stream and would be lost once
    // close() deletes the source.
    drain();
    close();
}

void QtAudioInput::drain() {
    if (io_ == nullptr || !samples_) return;
    QByteArray bytes = io_->readAll();
    if (bytes.isEmpty()) return;
    // A sample can be split between two reads. Of 5 bytes, two samples go out and the fifth byte
    // waits in half_; 3 more bytes then make 4 with it, again two samples.
    if (hasHalf_) bytes.prepend(half_);
    hasHalf_ = bytes.size() % 2 != 0;
    if (hasHalf_) {
        half_ = bytes.back();
        bytes.chop(1);
    }
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    samples_(samples.data(), samples.size());
}

void QtAudioInput::close() {
    if (source_ != nullptr) {
        source_->stop();
        delete source_;
    }
    source_ = nullptr;
    io_ = nullptr;
    samples_ = nullptr;
    hasHalf_ = false;
}

} // namespace quillabode
