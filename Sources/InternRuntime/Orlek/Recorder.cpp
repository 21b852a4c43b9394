/*
 * Records speech into a private WAV file and decides when the recording is over. Recorder::start
 * obtains a folder, creates the file in it and hands it to the capture; a timer then reads the
 * capture's power, passes it on as a level and watches for silence after speech. Whatever ends a
 * running recording goes through Recorder::stop, which either delivers the file or removes it.
 * WavWriter fills such a file with samples and completes the header last.
 */
#include "Orlek/Recorder.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillabode::orlek {

namespace {

constexpr double speechThreshold = -38;
constexpr double tickSeconds = 0.05;
constexpr double endOfSpeech = 1.1;
constexpr double nobodySpoke = 7;
constexpr double longest = 20;
constexpr double shortest = 0.4;

void put16(unsigned char* at, std::uint16_t value) {
    at[0] = static_cast<unsigned char>(value & 0xff);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xff);
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

/// A folder that is ours alone: a real folder, owned by us, with no access for others.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat looks at a link itself, so a link to a folder fails the S_ISDIR test.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

} // namespace

float levelForPower(double decibels) {
    // Positive infinity reads as full level, NaN and negative infinity as none.
    if (!std::isfinite(decibels)) return decibels > 0 ? 1.0f : 0.0f;
    // Linear in between: -30 dB gives (-30 + 50) / 40 = 0.5.
    return static_cast<float>(std::clamp((decibels + 50) / 40, 0.0, 1.0));
}

double averagePower(const std::int16_t* samples, std::size_t count) {
    if (count == 0) return -160;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = samples[i] / 32768.0;
        sum += x * x;
    }
    const double mean = sum / static_cast<double>(count);
    // Samples all at 16384 are half of full scale: the mean square is 0.25, about -6 dB. A zero
    // mean skips the logarithm, which would be negative infinity.
    return mean <= 0 ? -160 : std::max(-160.0, 10 * std::log10(mean));
}

std::optional<std::filesystem::path> privateRecordingFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        const std::filesystem::path folder = std::filesystem::path(runtime) / "quillabode-intern";
        // A folder that already exists is accepted here; isPrivateFolder then decides whether it
        // may be used.
        if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
            if (isPrivateFolder(folder)) return folder;
        }
    }
    // Kept for the life of the process, so later recordings share one temporary folder as long as
    // it is still private.
    static std::optional<std::filesystem::path> fresh;
    if (fresh && isPrivateFolder(*fresh)) return fresh;
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "quillabode-intern-XXXXXX").string();
    if (error) pattern = "/tmp/quillabode-intern-XXXXXX";
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    fresh = std::filesystem::path(pattern);
    return fresh;
}

std::optional<std::filesystem::path> createRecordingFile(const std::filesystem::path& folder) {
    const auto file = folder / "intern-orlek-mic.wav";
    ::unlink(file.c_str());
    // O_EXCL fails when the name is taken, which is why the file of an earlier recording is
    // unlinked first. A delivered recording must therefore be used before the next one starts in
    // the same folder.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    return file;
}

WavWriter::WavWriter(const std::filesystem::path& file, int sampleRate, int channels) {
    // Without O_CREAT the file must already exist, as createRecordingFile leaves it.
    fd_ = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) return;
    // The sizes at offsets 4 and 40 stay 0 until finish fills them in.
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, static_cast<std::uint16_t>(channels));
    put32(header + 24, static_cast<std::uint32_t>(sampleRate));
    // Bytes per second: 16000 Hz mono gives 16000 * 1 * 2 = 32000.
    put32(header + 28, static_cast<std::uint32_t>(sampleRate * channels * 2));
    put16(header + 32, static_cast<std::uint16_t>(channels * 2));
    put16(header + 34, 16);
    header[36] = 'd';
    header[37] = 'a';
    header[38] = 't';
    header[39] = 'a';
    if (!writeAll(fd_, header, sizeof header)) {
        ::close(fd_);
        fd_ = -1;
    }
}

WavWriter::~WavWriter() { finish(); }

void WavWriter::append(const std::int16_t* samples, std::size_t count) {
    if (fd_ < 0 || count == 0) return;
    // Stay within what the header's 32-bit sizes can say.
    const std::size_t room = (0xffffffffu - 36u - dataBytes_) / 2;
    count = std::min(count, room);
    unsigned char buffer[4096];
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min<std::size_t>(count - done, sizeof buffer / 2);
        for (std::size_t i = 0; i < n; ++i)
            put16(buffer + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
        if (!writeAll(fd_, buffer, n * 2)) return;
        // Counted only once the whole block is written, so the header never claims bytes of a
        // failed block.
        dataBytes_ += static_cast<std::uint32_t>(n * 2);
        done += n;
    }
}

void WavWriter::finish() {
    if (fd_ < 0) return;
    unsigned char size[4];
    // For 32000 data bytes the two sizes become 32036 and 32000.
    put32(size, 36 + dataBytes_);
    [[maybe_unused]] const bool riff = ::pwrite(fd_, size, 4, 4) == 4;
    put32(size, dataBytes_);
    [[maybe_unused]] const bool data = ::pwrite(fd_, size, 4, 40) == 4;
    ::close(fd_);
    // Makes a second call, such as the destructor's after an explicit finish, do nothing.
    fd_ = -1;
}

Recorder::Recorder(AudioCapture& capture, Scheduler& scheduler, const Clock& clock,
                   std::function<std::optional<std::filesystem::path>()> folder)
    : capture_(capture), scheduler_(scheduler), clock_(clock), folder_(std::move(folder)) {}

// A recording still running is dropped: its file is removed and onDone is not called.
Recorder::~Recorder() {
    if (recording_) {
        timer_.cancel();
        capture_.stop();
        remove(file_);
    }
}

void Recorder::remove(const std::filesystem::path& file) {
    if (!file.empty()) ::unlink(file.c_str());
}

void Recorder::start(Done onDone) {
    const auto folder = folder_ ? folder_() : std::nullopt;
    const auto file = folder ? createRecordingFile(*folder) : std::nullopt;
    if (!file || !capture_.start(*file)) {
        if (file) remove(*file);
        // A failed start reports before start returns, and recording_ stays false.
        if (onDone) onDone(std::nullopt);
        return;
    }
    recording_ = true;
    file_ = *file;
    onDone_ = std::move(onDone);
    heardSpeech_ = false;
    quietSince_.reset();
    started_ = clock_.uptime();
    timer_ = scheduler_.every(
        tickSeconds, [this] { tick(); }, TimerPrecision::precise);
}

void Recorder::tick() {
    if (!recording_) return;
    const double decibels = capture_.averagePower();
    if (onLevel) onLevel(levelForPower(decibels));
    const double now = clock_.uptime();
    const double elapsed = now - started_;
    if (decibels > speechThreshold) {
        heardSpeech_ = true;
        quietSince_.reset();
    } else if (heardSpeech_ && !quietSince_) {
        // Remembers the first quiet tick after speech; a louder tick clears it, so a short pause
        // does not end the recording. With quiet from 3.0 s on, it ends at the first tick past 4.1
        // s.
        quietSince_ = now;
    }
    if (quietSince_ && now - *quietSince_ > endOfSpeech) {
        stop(false);
        return;
    }
    // Seven seconds without speech discard the recording, while the 20 s limit ends it even in the
    // middle of speech and keeps what was said.
    if (!heardSpeech_ && elapsed > nobodySpoke)
        stop(true);
    else if (elapsed > longest)
        stop(false);
}

void Recorder::stop(bool discard) {
    if (!recording_) return;
    timer_.cancel();
    const double duration = capture_.currentTime();
    capture_.stop();
    recording_ = false;
    // The callback is taken out and recording_ cleared before it runs, so it may start a new
    // recording at once.
    Done done = std::move(onDone_);
    onDone_ = nullptr;
    // Without a discard, the file still needs speech heard and at least 0.4 s of sound to be worth
    // delivering.
    const bool deliver = !discard && heardSpeech_ && duration >= shortest;
    if (!deliver) remove(file_);
    if (done) done(deliver ? std::optional<std::filesystem::path>(file_) : std::nullopt);
}

} // namespace quillabode::orlek
