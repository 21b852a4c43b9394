#pragma once

#include "Foundation/Clock.hpp"
#include "Foundation/Scheduler.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillabode::orlek {

/// The microphone as the recorder uses it: 16 kHz mono into a file, with a level meter.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    /// Whether a microphone can be recorded at all. Linux asks no permission per application, so this is
    /// whether an input device is there.
    virtual bool isAvailable() = 0;
    /// Starts recording into the file (created empty and private by the recorder); false when it cannot.
    virtual bool start(const std::filesystem::path& file) = 0;
    /// The average power of the latest metering period in dB (-160 for silence).
    virtual double averagePower() = 0;
    /// Seconds recorded so far.
    virtual double currentTime() = 0;
    /// Stops and completes the file.
    virtual void stop() = 0;
};

/// The level a power reads as: -50 dB and below give 0, -10 dB and above give 1.
float levelForPower(double decibels);
/// The average power of 16-bit samples in dB relative to full scale; -160 for silence or no samples.
double averagePower(const std::int16_t* samples, std::size_t count);

/// A folder for recordings that only the user can enter: "$XDG_RUNTIME_DIR/quillabode-intern" (made 0700,
/// refused when it is another user's or open to others), else a fresh 0700 folder in the temporary folder.
std::optional<std::filesystem::path> privateRecordingFolder();

/// The recording file "intern-orlek-mic.wav" in the folder, created anew (exclusively, 0600, never through a
/// link). nullopt when it cannot be.
std::optional<std::filesystem::path> createRecordingFile(const std::filesystem::path& folder);

/// A 16-bit PCM WAV file written as samples arrive; the sizes in the header are filled in at the end.
class WavWriter {
public:
    WavWriter(const std::filesystem::path& file, int sampleRate, int channels);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    void append(const std::int16_t* samples, std::size_t count);
    /// Writes the header's sizes and closes the file.
    void finish();
    std::uint32_t dataBytes() const { return dataBytes_; }

private:
    int fd_ = -1;
    std::uint32_t dataBytes_ = 0;
};

/// Records the user from the microphone and ends by itself when the user has spoken and fallen silent, when
/// nobody speaks, or when it grows too long. Everything on the main thread.
class Recorder {
public:
    using Done = std::function<void(std::optional<std::filesystem::path>)>;

    Recorder(AudioCapture& capture, Scheduler& scheduler, const Clock& clock,
             std::function<std::optional<std::filesystem::path>()> folder = privateRecordingFolder);
    ~Recorder();

    /// Whether recording is possible (there is no per-application microphone permission here).
    bool requestAccess() { return capture_.isAvailable(); }
    /// Begins a recording; `onDone` is called exactly once when it ends: with the file when there is
    /// something to transcribe, else with nothing (and the file is gone).
    void start(Done onDone);
    /// Ends the running recording now; does nothing when none runs.
    void stop(bool discard);
    /// The input level of every tick, from 0 to 1.
    std::function<void(float)> onLevel;
    bool isRecording() const { return recording_; }

    /// Removes a delivered recording once it has been used.
    static void remove(const std::filesystem::path& file);

private:
    void tick();

    AudioCapture& capture_;
    Scheduler& scheduler_;
    const Clock& clock_;
    std::function<std::optional<std::filesystem::path>()> folder_;
    bool recording_ = false;
    std::filesystem::path file_;
    Scheduled timer_;
    bool heardSpeech_ = false;
    std::optional<double> quietSince_;
    double started_ = 0;
    Done onDone_;
};

} // namespace quillabode::orlek
