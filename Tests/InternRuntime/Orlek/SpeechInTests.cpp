/*
 * Checks speech input: when a recording ends and whether it is kept, where its file lives, and how
 * it is sent and its answer read. The recorder tests share one manual clock between recorder and
 * fake microphone, so recorded time moves only as the test advances it, in steps of 0.05 s. Each
 * recording must report exactly once, with a file or with nothing. The WAV file and the upload
 * form are read back by Python, so that they are judged by a parser independent of the code that
 * writes them.
 */
#include "Orlek/Recorder.hpp"
#include "Orlek/Transcription.hpp"

#include "Foundation/ProcessRunner.hpp"
#include "Foundation/UUID.hpp"

#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::orlek;
using quillabode::testing::ManualScheduler;
using quillabode::testing::readText;
using quillabode::testing::TemporaryFolder;
using quillabode::testing::writeText;

namespace {

/// A microphone whose level the test sets for each tick.
class FakeCapture final : public AudioCapture {
public:
    // Uses the same clock that drives the recorder's ticks, so the recorded time and the tick
    // count stay in step.
    explicit FakeCapture(const ManualScheduler& scheduler) : clock(scheduler) {}
    bool isAvailable() override { return available; }
    // Only notes the path and the time. It writes no file, so a file found on disk during these
    // tests was created by the recorder itself.
    bool start(const std::filesystem::path& path) override {
        if (!canStart) return false;
        file = path;
        startedAt = clock.uptime();
        recording = true;
        return true;
    }
    double averagePower() override { return power; }
    double currentTime() override { return clock.uptime() - startedAt; }
    void stop() override { recording = false; }

    const ManualScheduler& clock;
    bool available = true;
    bool canStart = true;
    bool recording = false;
    double power = -60;
    double startedAt = 0;
    std::filesystem::path file;
};

class RecorderTest : public ::testing::Test {
protected:
    // The recorder takes references to the capture and the clock, which are declared before it and
    // so are built first.
    RecorderTest() : capture(clock), recorder(capture, clock, clock, [this] { return std::optional(folder.path()); }) {
        recorder.onLevel = [this](float level) { levels.push_back(level); };
    }
    void start() {
        recorder.start([this](std::optional<std::filesystem::path> file) {
            // Counting the calls as well as keeping the result shows up a second report, which the
            // stored value alone would hide.
            ++calls;
            delivered = file;
        });
    }
    /// Moves time tick by tick with the given power.
    void run(double seconds, double power) {
        capture.power = power;
        // Rounds rather than truncates, because a quotient such as 6.95 / 0.05 may come out just
        // under 139 and would then lose a tick.
        for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.05)); ++i)
            clock.advance(0.05);
    }

    TemporaryFolder folder;
    ManualScheduler clock;
    FakeCapture capture;
    Recorder recorder;
    std::vector<float> levels;
    int calls = 0;
    std::optional<std::filesystem::path> delivered;
};

TEST(RecorderLevels, PowerMapsOntoTheMeter) {
    // The scale is linear from -50 dB to -10 dB and clamped at both ends. For example, -30 gives
    // (-30 + 50) / 40 = 0.5.
    const std::pair<double, float> cases[] = {{-50, 0}, {-30, 0.5}, {-10, 1}, {-5, 1}, {-60, 0}, {-160, 0}};
    for (const auto& [decibels, level] : cases)
        EXPECT_FLOAT_EQ(levelForPower(decibels), level) << decibels;
    const std::int16_t silence[4] = {};
    // The logarithm of zero has no finite value, so pure silence is reported as a floor of -160.
    EXPECT_EQ(averagePower(silence, 4), -160);
    const std::int16_t full[2] = {-32768, -32768};
    EXPECT_NEAR(averagePower(full, 2), 0, 1e-9);
    // Half of full scale is 20 × log10(0.5), about -6.02 dB, whatever the sign of the samples.
    const std::int16_t half[2] = {16384, -16384};
    EXPECT_NEAR(averagePower(half, 2), -6.0206, 1e-3);
}

TEST_F(RecorderTest, SilenceThroughoutIsThrownAwayAfterSevenSeconds) {
    start();
    const auto file = capture.file;
    EXPECT_EQ(file, folder / "intern-orlek-mic.wav");
    // Looks at the file while recording is under way, since it is removed once the silence runs
    // out.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Ticks stay clear of the exact limits, where sums of 0.05 s steps may land either side.
    run(6.95, -60);
    EXPECT_EQ(calls, 0);
    run(0.1, -60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(delivered, std::nullopt);
    EXPECT_FALSE(capture.recording);
    EXPECT_FALSE(std::filesystem::exists(file));
    // Another second after the end shows that later ticks do not deliver a second result.
    run(1, -60);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(levels.front(), 0);
}

TEST_F(RecorderTest, OneLoudTickThenSilenceEndsAfterMoreThanASecond) {
    start();
    run(0.5, -60);
    // A single tick at -20 dB is enough to count as speech. From then on the short pause limit
    // applies instead of the seven seconds, and the recording is delivered rather than thrown
    // away.
    run(0.05, -20);
    run(1.1, -60);
    EXPECT_EQ(calls, 0);
    run(0.1, -60);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(delivered, folder / "intern-orlek-mic.wav");
    EXPECT_TRUE(std::filesystem::exists(*delivered));
    Recorder::remove(*delivered);
    EXPECT_FALSE(std::filesystem::exists(*delivered));
}

TEST_F(RecorderTest, PausesShorterThanTheLimitKeepRecording) {
    start();
    run(0.5, -20);
    // One second is under the pause limit, which the previous test places between 1.1 and 1.2 s.
    // The later pause of 1.5 s goes past it.
    run(1.0, -60);
    run(0.5, -20);
    EXPECT_EQ(calls, 0);
    run(1.5, -60);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(delivered.has_value());
}

TEST_F(RecorderTest, SpeechWithoutPauseEndsPastTwentySeconds) {
    start();
    // Without a pause only the total length can end the recording: 19.95 s is still under the
    // limit and 20.05 s is over it. What was said so far is delivered, not discarded.
    run(19.95, -20);
    EXPECT_EQ(calls, 0);
    run(0.1, -20);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(delivered.has_value());
}

TEST_F(RecorderTest, StoppingByHand) {
    start();
    run(0.5, -20);
    // Passing true discards the recording even though it holds speech, yet the callback still runs
    // so that the caller knows it is over.
    recorder.stop(true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(delivered, std::nullopt);
    // Stopping when nothing is being recorded has no effect and makes no second report.
    recorder.stop(false);
    EXPECT_EQ(calls, 1);

    start();
    run(0.5, -60);
    // A normal stop still delivers nothing if no speech was heard.
    recorder.stop(false);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(delivered, std::nullopt);

    // Speech, but shorter than 0.4 s in all.
    start();
    run(0.2, -20);
    recorder.stop(false);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(delivered, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder / "intern-orlek-mic.wav"));
}

TEST_F(RecorderTest, ARecordingThatCannotBeginReportsNothingAtOnce) {
    capture.canStart = false;
    start();
    // The report arrives before start returns, without any tick. The file made for the recording
    // is removed again.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(delivered, std::nullopt);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(std::filesystem::exists(folder / "intern-orlek-mic.wav"));
}

TEST_F(RecorderTest, APlantedFileIsReplacedNotWrittenThrough) {
    const auto target = folder / "elsewhere";
    writeText(target, "keep");
    // The link sits where the recording will go. Opening that path for writing would follow it and
    // overwrite the target, so the recorder has to remove the link and create a new file.
    std::filesystem::create_symlink(target, folder / "intern-orlek-mic.wav");
    start();
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "intern-orlek-mic.wav"));
    EXPECT_EQ(readText(target), "keep");
    recorder.stop(true);
}

TEST(RecordingFolder, IsPrivate) {
    TemporaryFolder runtime;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because the pointer from getenv may no longer be valid after setenv. It
    // is put back at the end, as the environment is shared by the whole process.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const auto folder = privateRecordingFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, runtime / "quillabode-intern");
    struct stat info {};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A folder others can enter is not used.
    ::chmod(folder->c_str(), 0755);
    const auto other = privateRecordingFolder();
    ASSERT_TRUE(other);
    // The folder must be checked for its permissions each time it is asked for, not just when it
    // is created. A different one with mode 0700 is given instead.
    EXPECT_NE(*other, *folder);
    ASSERT_EQ(::stat(other->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    if (previous)
        ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

/// Runs Python on a script with one argument and gives its output.
std::string python(const std::string& script, const std::filesystem::path& argument) {
    ProcessRequest request;
    request.executable = "/usr/bin/python3";
    request.arguments = {"-c", script, argument.string()};
    request.timeout = 60;
    const auto result = ProcessRunner::run(request);
    // ASSERT_TRUE cannot be used here, since it returns without a value and this function returns
    // a string.
    EXPECT_TRUE(result.succeeded()) << result.output;
    return result.output;
}

TEST(WavWriter, WritesAFilePythonReads) {
    TemporaryFolder folder;
    const auto file = *createRecordingFile(folder.path());
    {
        // The inner block destroys the writer before Python opens the file, so the header and all
        // samples are in place by then.
        WavWriter writer(file, 16000, 1);
        ASSERT_TRUE(writer.isOpen());
        std::vector<std::int16_t> samples(1600);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(i * 10 - 8000);
        writer.append(samples.data(), samples.size());
        // A second, shorter append must continue the first: 1600 and 400 samples give the 2000
        // frames expected below.
        writer.append(samples.data(), 400);
    }
    const auto out = python("import sys, wave\n"
                            "w = wave.open(sys.argv[1])\n"
                            "frames = w.readframes(w.getnframes())\n"
                            "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(),\n"
                            "      int.from_bytes(frames[2:4], 'little', signed=True))\n",
                            file);
    // Bytes 2 and 3 hold the second sample, 1 × 10 - 8000 = -7990. A negative value also shows
    // that sign and byte order are right.
    EXPECT_EQ(out, "1 2 16000 2000 -7990\n");
}

TEST(Transcription, TheFormIsReadByAnIndependentParser) {
    TemporaryFolder folder;
    const std::string boundary = newBoundary();
    // Seven characters of prefix and the 36 of a UUID in text form.
    ASSERT_EQ(boundary.size(), 7u + 36u);
    EXPECT_EQ(boundary.substr(0, 7), "intern-");
    EXPECT_TRUE(UUID::fromString(boundary.substr(7)).has_value());
    std::string recording = "RIFF";
    for (int i = 0; i < 256; ++i)
        recording += static_cast<char>(i);
    recording += "\r\n--" + boundary + "\r\n";
    // The parser expects a whole message, so the header naming the boundary is put in front of the
    // body. The 260 bytes sent are "RIFF" and one of each byte value, which includes zero,
    // carriage return and line feed.
    writeText(folder / "form", "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n\r\n" +
                                   multipartBody(boundary, recording.substr(0, 260)));
    const auto out = python("import sys, json, email, email.policy\n"
                            "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.HTTP)\n"
                            "parts = []\n"
                            "for p in m.iter_parts():\n"
                            "    parts.append([p.get_param('name', header='content-disposition'), p.get_filename(),\n"
                            "                  p.get_content_type(), p.get_payload(decode=True).hex()])\n"
                            "print(json.dumps([m.is_multipart(), m.defects == [], parts]))\n",
                            folder / "form");
    const auto parsed = parseJson(out);
    ASSERT_TRUE(parsed) << out;
    EXPECT_EQ((*parsed)[0], true);
    EXPECT_EQ((*parsed)[1], true);
    const auto& parts = (*parsed)[2];
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0][0], "model_id");
    EXPECT_EQ(parts[0][3], "7363726962655f7631"); // "scribe_v1"
    EXPECT_EQ(parts[1][0], "tag_audio_events");
    EXPECT_EQ(parts[1][3], "66616c7365"); // "false"
    EXPECT_EQ(parts[2][0], "file");
    EXPECT_EQ(parts[2][1], "mic.wav");
    EXPECT_EQ(parts[2][2], "audio/wav");
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    // The byte must be unsigned, or values from 0x80 up could be negative and give a bad index
    // after the shift. For example, 0xA7 adds "a" and then "7".
    for (const unsigned char c : recording.substr(0, 260)) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    EXPECT_EQ(parts[2][3], hex);
}

TEST(Transcription, AnswersByStatusAndText) {
    using Result = std::variant<std::string, VoiceError>;
    // The status is judged first, so a 500 is an error even with usable text. A JSON object
    // without a text string means no speech, while JSON that is not an object is a network error.
    // Sound tags decide only whether anything was said: "(laughs) yes please" keeps its tag, but
    // tags with nothing else except punctuation count as no speech.
    const std::tuple<int, std::string, Result> cases[] = {
        {200, R"j({"text":"  decline the standup \n"})j", std::string("decline the standup")},
        {200, R"j({"text":" (laughs) yes please "})j", std::string("(laughs) yes please")},
        {200, R"j({"text":"(laughs)"})j", VoiceError{VoiceError::Kind::noSpeech, {}}},
        {200, R"j({"text":" [music] (sighs). "})j", VoiceError{VoiceError::Kind::noSpeech, {}}},
        {200, R"j({"text":"…"})j", VoiceError{VoiceError::Kind::noSpeech, {}}},
        {200, R"j({"text":7})j", VoiceError{VoiceError::Kind::noSpeech, {}}},
        {200, R"j({"words":[]})j", VoiceError{VoiceError::Kind::noSpeech, {}}},
        {200, R"j(["text"])j", VoiceError{VoiceError::Kind::network, "STT 200"}},
        {200, "not json", VoiceError{VoiceError::Kind::transport, "the answer is not JSON"}},
        {401, "", VoiceError{VoiceError::Kind::badKey, {}}},
        {403, "", VoiceError{VoiceError::Kind::badKey, {}}},
        {500, R"j({"text":"x"})j", VoiceError{VoiceError::Kind::network, "STT 500"}},
    };
    for (const auto& [status, body, expected] : cases)
        EXPECT_EQ(readTranscript(status, body), expected) << status << " " << body;
    // An opening bracket without a partner is dropped on its own, so the words after it survive.
    EXPECT_EQ(withoutSoundTags("(unclosed yes"), "unclosed yes");
    // Any closing bracket ends a tag, whichever kind opened it. The spaces on both sides stay,
    // which leaves two.
    EXPECT_EQ(withoutSoundTags("a (b] c"), "a  c");
}

class NoTransport final : public VoiceTransport {
public:
    std::unique_ptr<VoiceCall> start(VoiceRequest request, Handlers given) override {
        requests.push_back(std::move(request));
        handlers = std::move(given);
        return std::make_unique<VoiceCall>();
    }
    std::vector<VoiceRequest> requests;
    Handlers handlers;
};

TEST(Transcription, SendsTheRecordingWithTheKey) {
    TemporaryFolder home;
    MemorySettingsStore suite;
    std::map<std::string, std::string> environment{{"ELEVENLABS_API_KEY", "k"}};
    Config config(ConfigPaths::forHome(home.path()), suite, nullptr, [&](const std::string& name) {
        auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
    writeText(home / "mic.wav", "RIFFdata");
    NoTransport transport;
    std::optional<std::variant<std::string, VoiceError>> result;
    auto call = transcribe(transport, config, "https://voice.test", home / "mic.wav", [&](auto r) { result = r; });
    ASSERT_EQ(transport.requests.size(), 1u);
    const auto& request = transport.requests[0];
    EXPECT_EQ(request.url, "https://voice.test/v1/speech-to-text");
    EXPECT_EQ(request.idleTimeout, 20);
    ASSERT_EQ(request.headers.size(), 2u);
    EXPECT_EQ(request.headers[0], (std::pair<std::string, std::string>{"xi-api-key", "k"}));
    // The boundary is new for each request, so it is taken from the header and used to build the
    // body that is expected.
    const std::string boundary = request.headers[1].second.substr(std::string("multipart/form-data; boundary=").size());
    EXPECT_EQ(request.body, multipartBody(boundary, "RIFFdata"));
    transport.handlers.response(200);
    // The answer is split inside a JSON string, so the pieces have to be joined before they are
    // parsed.
    transport.handlers.data(R"({"text":"hel)");
    transport.handlers.data(R"(lo"})");
    transport.handlers.finished(std::nullopt);
    EXPECT_EQ(result, (std::variant<std::string, VoiceError>(std::string("hello"))));

    environment.clear();
    result.reset();
    call = transcribe(transport, config, "https://voice.test", home / "mic.wav", [&](auto r) { result = r; });
    // Without a key there is no call to hold. The error is delivered before transcribe returns,
    // and the request count stays at one.
    EXPECT_EQ(call, nullptr);
    EXPECT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(result, (std::variant<std::string, VoiceError>(VoiceError{VoiceError::Kind::noKey, {}})));
}

} // namespace
