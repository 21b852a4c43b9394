#include "QtAudioDevice.hpp"

#include "SoundServer.hpp"

#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quillabode {

namespace {

// Four of the sink's 20 ms periods. Qt 6.4's PulseAudio sink in pull mode stalls for good with
// buffers of two or two and a half periods (the server waits for more data than Qt hands over),
// and one and a half periods underruns on a busy loop; four keeps latency near 60 ms.
constexpr double bufferSeconds = 0.08;
// A sink that took nothing for this long while sounds wait is reopened.
constexpr double stalledSeconds = 1.0;

// The formats we can render, in order of preference, for a rate.
std::optional<QAudioFormat> supportedFormat(const QAudioDevice& device, int rate) {
    for (const auto sampleFormat : {QAudioFormat::Int16, QAudioFormat::Float}) {
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(2);
        format.setSampleFormat(sampleFormat);
        if (device.isFormatSupported(format)) return format;
    }
    return std::nullopt;
}

} // namespace

/// The sink's pull side: every read renders the next stretch of the mix. It counts the silent
/// stretch after the last voice and asks the owner to rest once it is long enough.
class MixerStream final : public QIODevice {
public:
    MixerStream(AudioMixer& mixer, QAudioFormat format, std::function<void()> onRest)
        : mixer_(mixer), format_(format), onRest_(std::move(onRest)) {}

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + (1 << 20); }
    /// Seconds since the sink last pulled (since opening when it never did).
    double secondsSinceRead() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - lastRead_).count();
    }
    void resetSilence() {
        silentFrames_ = 0;
        restAsked_ = false;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const int frameBytes = format_.bytesPerFrame();
        if (frameBytes <= 0 || maxSize < frameBytes) return 0;
        const auto frames = static_cast<std::size_t>(maxSize / frameBytes);
        lastRead_ = std::chrono::steady_clock::now();
        if (format_.sampleFormat() == QAudioFormat::Float) {
            mixer_.render(reinterpret_cast<float*>(data), frames);
        } else {
            mixer_.render(reinterpret_cast<std::int16_t*>(data), frames);
        }
        if (mixer_.voiceCount() == 0) {
            silentFrames_ += frames;
            if (!restAsked_ &&
                static_cast<double>(silentFrames_) >= QtAudioDevice::restAfterSeconds * format_.sampleRate()) {
                restAsked_ = true;
                onRest_();
            }
        } else {
            silentFrames_ = 0;
        }
        return static_cast<qint64>(frames) * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioMixer& mixer_;
    QAudioFormat format_;
    std::function<void()> onRest_;
    std::chrono::steady_clock::time_point lastRead_ = std::chrono::steady_clock::now();
    std::size_t silentFrames_ = 0;
    bool restAsked_ = false;
};

QtAudioDevice::QtAudioDevice(AudioMixer& mixer, AudioDeviceLog log, QObject* parent)
    : QObject(parent), mixer_(mixer), log_(std::move(log)) {}

QtAudioDevice::~QtAudioDevice() { closeSink(); }

QAudioDevice QtAudioDevice::lookUpDevice() const {
    lookedUp_ = true;
    if (!SoundServer::answers(log_)) return {};
    QAudioDevice current = QMediaDevices::defaultAudioOutput();
    if (current.isNull()) {
        if (!reportedSilence_) log_(LogLevel::info, "Interface sounds are silent: no audio output device");
        reportedSilence_ = true;
    }
    return current;
}

bool QtAudioDevice::isAvailable() const {
    if (!lookedUp_) device_ = lookUpDevice();
    return !device_.isNull() && !failed_;
}

void QtAudioDevice::wake() {
    if (sink_ != nullptr && stream_ != nullptr) {
        const bool stalled = stream_->secondsSinceRead() > stalledSeconds;
        stream_->resetSilence();
        if (sink_->state() != QAudio::StoppedState && !stalled) return;
        if (stalled) log_(LogLevel::info, "The audio output stopped taking sound; opening it again");
        closeSink();
    }
    // The default device may have changed or come back since the last sound.
    const QAudioDevice current = lookUpDevice();
    if (current.isNull()) {
        device_ = current;
        return;
    }
    if (current != device_) failed_ = false;
    device_ = current;
    if (failed_) return;
    if (!openSink()) {
        failed_ = true;
        closeSink();
    }
}

bool QtAudioDevice::openSink() {
    // The mix and every prepared clip run at the mixer's rate; PulseAudio converts to the hardware's rate.
    const auto format = supportedFormat(device_, mixer_.sampleRate());
    if (!format) {
        log_(LogLevel::error, "Interface sounds are silent: the audio device takes no 48 kHz stereo format");
        return false;
    }
    format_ = *format;
    stream_ = new MixerStream(mixer_, format_, [this] {
        QMetaObject::invokeMethod(
            this, [this] { rest(); }, Qt::QueuedConnection);
    });
    stream_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    sink_ = new QAudioSink(device_, format_, this);
    sink_->setBufferSize(static_cast<qsizetype>(bufferSeconds * format_.sampleRate()) * format_.bytesPerFrame());
    sink_->start(stream_);
    if (sink_->error() != QAudio::NoError) {
        log_(LogLevel::error,
             Log::format("Interface sounds are silent: the audio device could not be opened (error %@)",
                         {std::to_string(static_cast<int>(sink_->error()))}));
        return false;
    }
    reportedSilence_ = false;
    return true;
}

void QtAudioDevice::rest() {
    if (mixer_.voiceCount() != 0) {
        if (stream_ != nullptr) stream_->resetSilence();
        return;
    }
    closeSink();
}

void QtAudioDevice::closeSink() {
    if (sink_ != nullptr) {
        sink_->stop();
        delete sink_;
        sink_ = nullptr;
    }
    if (stream_ != nullptr) {
        stream_->close();
        delete stream_;
        stream_ = nullptr;
    }
}

} // namespace quillabode
