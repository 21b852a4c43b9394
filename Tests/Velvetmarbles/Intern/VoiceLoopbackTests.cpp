/*
 * Speech is requested over real HTTP from a server inside the test process, with `Speaker` and
 * `QtVoiceTransport` as they are and only the player and the log's clock replaced. A test sets the
 * server's answer, calls `make()` and then `sayAndWait()`, which runs the Qt event loop until the
 * speaker reports its end. The player makes no sound: it counts what is scheduled and reports
 * buffers as played on demand, so the checks look at byte counts, the request received, the cache
 * folder and the error.
 */
#include "Intern/QtVoiceTransport.hpp"
#include "Orlek/Speaker.hpp"
#include "Platform/QtScheduler.hpp"

#include "LoopbackHttpServer.hpp"
#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <map>

using namespace quillabode;
using namespace quillabode::orlek;
using quillabode::testing::LoopbackHttpServer;
using quillabode::testing::TemporaryFolder;

namespace {

class RecordingPlayer final : public SpeechPlayer {
public:
    void schedule(std::vector<float> samples, std::function<void()> played) override {
        // Two bytes per sample, so the count compares directly with the body sent: 30000 bytes
        // arrive as 15000 samples and count as 30000.
        scheduledBytes += samples.size() * 2;
        pending.push_back(std::move(played));
    }
    void play() override {
        // Zero stands for not yet started, so a later `play()` leaves the first count as it is.
        if (bytesAtPlay == 0) bytesAtPlay = scheduledBytes;
    }
    void endOfSpeech() override {}
    void stop() override { pending.clear(); }
    void overlay(std::vector<float>) override {}
    void finishAll() {
        // Taken out before the loop, because a callback may schedule more speech and push into
        // `pending`, which would invalidate the iterators.
        auto all = std::move(pending);
        pending.clear();
        for (auto& played : all)
            played();
    }
    std::size_t scheduledBytes = 0;
    std::size_t bytesAtPlay = 0;
    std::vector<std::function<void()>> pending;
};

class VoiceLoopbackTest : public ::testing::Test {
protected:
    VoiceLoopbackTest()
        : config(ConfigPaths::forHome(home.path()), suite, nullptr,
                 [this](const std::string& name) {
                     // Names are looked up in the map at each call, so a test can still erase the
                     // key after the config is built.
                     auto found = environment.find(name);
                     return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
                 }),
          log(config.logURL(), clock) {
        std::filesystem::create_directories(config.root());
        environment["ELEVENLABS_API_KEY"] = "loopback-key";
        environment["VOICE_ID"] = "21m00Tcm4TlvDq8ikWAM";
    }

    std::unique_ptr<Speaker> make() {
        Speaker::Options options;
        options.origin = server.baseURL().toStdString();
        return std::make_unique<Speaker>(config, log, scheduler, player, transport, SpeechCache(home / "tts"), options);
    }
    /// Says the text and waits until it has ended, finishing buffers as they come.
    std::optional<VoiceError> sayAndWait(Speaker& speaker, const std::string& text) {
        bool ended = false;
        std::optional<VoiceError> result;
        speaker.say(
            text, [] {},
            [&](std::optional<VoiceError> error) {
                ended = true;
                result = error;
            });
        // `qWaitFor` processes events between checks, which lets the network answer; each check
        // also reports the buffers as played, since this player finishes none by itself. A timeout
        // records a failure and returns nullopt.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                player.finishAll();
                return ended;
            },
            15000));
        return result;
    }

    LoopbackHttpServer server;
    TemporaryFolder home;
    MemorySettingsStore suite;
    std::map<std::string, std::string> environment;
    Config config;
    quillabode::testing::ManualScheduler clock;
    InternLog log;
    QtScheduler scheduler;
    QtVoiceTransport transport;
    RecordingPlayer player;
};

TEST_F(VoiceLoopbackTest, StreamsTheLineAndBeginsAtTheRightByteCount) {
    server.answer(200, QByteArray(30000, '\x01'));
    auto speaker = make();
    const std::string line(70, 'a');
    EXPECT_EQ(sayAndWait(*speaker, line), std::nullopt);
    // At 22050 samples a second and two bytes each, 26460 bytes are 0.6 s of speech; play starts
    // there, with 3540 bytes still to be scheduled.
    EXPECT_EQ(player.bytesAtPlay, 26460u);
    EXPECT_EQ(player.scheduledBytes, 30000u);
    ASSERT_EQ(server.received().size(), 1u);
    const auto& request = server.received()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path,
              "/v1/text-to-speech/21m00Tcm4TlvDq8ikWAM/stream?output_format=pcm_22050&optimize_streaming_latency=2");
    EXPECT_EQ(request.headers.value("xi-api-key"), "loopback-key");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    const auto body = parseJson(request.body.toStdString());
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["text"], line);
    EXPECT_EQ((*body)["model_id"], "eleven_flash_v2_5");
    EXPECT_FALSE(std::filesystem::exists(home / "tts"));
}

TEST_F(VoiceLoopbackTest, AShortPhraseIsCachedUnderItsKey) {
    // The odd last byte is half a sample, so the cached file holds 4000 bytes.
    server.answer(200, QByteArray(4001, '\x02'));
    auto speaker = make();
    EXPECT_EQ(sayAndWait(*speaker, "Anything else?"), std::nullopt);
    // The key was computed separately: FNV-1a over "21m00Tcm4TlvDq8ikWAM|Anything else?".
    EXPECT_EQ(std::filesystem::file_size(home / "tts/e6d3909ece817247.pcm"), 4000u);
    // Served from the file: the server's count stays at one.
    EXPECT_EQ(sayAndWait(*speaker, "Anything else?"), std::nullopt);
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(VoiceLoopbackTest, ARefusedKeyEndsWithBadKey) {
    server.answer(401, R"({"detail":"invalid key"})");
    auto speaker = make();
    const auto error = sayAndWait(*speaker, "Hello");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, VoiceError::Kind::badKey);
    server.answer(500, "");
    // A refused key does not stop the speaker: the next line is sent and gets its own error.
    EXPECT_EQ(sayAndWait(*speaker, "Hello again"), (VoiceError{VoiceError::Kind::network, "TTS 500"}));
    EXPECT_EQ(player.scheduledBytes, 0u);
}

TEST_F(VoiceLoopbackTest, WithoutAKeyNothingIsSent) {
    environment.erase("ELEVENLABS_API_KEY");
    server.answer(200, QByteArray(4000, '\x02'));
    auto speaker = make();
    const auto error = sayAndWait(*speaker, "Hello");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, VoiceError::Kind::noKey);
    // Gives a request sent late 50 ms to reach the server before the list is checked.
    QTest::qWait(50);
    EXPECT_TRUE(server.received().empty());
}

TEST_F(VoiceLoopbackTest, AServerThatGoesQuietFailsAfterTheIdleLimit) {
    server.answerNothing();
    bool ended = false;
    VoiceRequest request;
    request.url = server.baseURL().toStdString() + "/v1/speech-to-text";
    request.idleTimeout = 0.3;
    std::optional<std::string> failure;
    VoiceTransport::Handlers handlers;
    handlers.finished = [&](std::optional<std::string> text) {
        ended = true;
        failure = text;
    };
    auto call = transport.start(request, handlers);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 15000));
    EXPECT_TRUE(failure.has_value());
}

} // namespace
