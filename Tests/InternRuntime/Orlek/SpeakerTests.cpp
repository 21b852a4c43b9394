/*
 * Checks speech output from the phrase helpers and disk cache up to whole utterances and the
 * mixer. In the speaker tests a line goes through say, which either reads the cache or starts a
 * request on a hand-driven transport; the bytes the test feeds in come out as buffers in a
 * recording player. The end callback follows only once those buffers are reported as played. The
 * fixture shares one event list, settings store and environment map among the speakers it makes,
 * and failures surface when the manual clock is advanced. The last tests replace the recording
 * player with the real mixer player.
 */
#include "Orlek/MixerSpeechPlayer.hpp"
#include "Orlek/Speaker.hpp"

#include "BufferAudioOutput.hpp"
#include "ManualScheduler.hpp"
#include "PostedActions.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::orlek;
using quillabode::testing::BufferAudioOutput;
using quillabode::testing::ManualScheduler;
using quillabode::testing::PostedActions;
using quillabode::testing::readText;
using quillabode::testing::TemporaryFolder;
using quillabode::testing::writeText;

namespace {

TEST(SpeechAudio, PhraseKeysMatchIndependentlyComputedValues) {
    // Computed with a separate FNV-1a implementation from the same offset.
    EXPECT_EQ(phraseKey("21m00Tcm4TlvDq8ikWAM", "Anything else?"), "e6d3909ece817247");
    EXPECT_EQ(phraseKey("voice", "Hi"), "dfb5810ba897c746");
    EXPECT_EQ(phraseKey("", ""), "44bda7d473cdca4d");
    EXPECT_NE(phraseKey("other", "Hi"), phraseKey("voice", "Hi"));
}

// At 22050 samples a second a tick of 0.03 s is 661 whole samples. The last 300 carry a linear
// fade: index 361 still has 300/300 of the 0.12 amplitude, index 362 has 299/300 and index 660 has
// 1/300. Hence the loop limits of 362 and the final value.
TEST(SpeechAudio, BlipsAreFadingSquareWaves) {
    const auto tick = blipSamples(Blip::tick);
    ASSERT_EQ(tick.size(), 661u);
    for (std::size_t i = 0; i < 362; ++i)
        ASSERT_NEAR(std::abs(tick[i]), 0.12f, 1e-6) << i;
    for (std::size_t i = 362; i < 661; ++i)
        ASSERT_LT(std::abs(tick[i]), 0.12f) << i;
    EXPECT_GT(tick[0], 0);
    EXPECT_NEAR(std::abs(tick[660]), 0.12f / 300, 1e-6);
    EXPECT_EQ(blipSamples(Blip::open).size(), 2645u);
    // These two blips are two stretches joined end to end, 0.05 s and 0.08 s long, and each
    // stretch is cut to whole samples before they are added.
    EXPECT_EQ(blipSamples(Blip::chime).size(), 1102u + 1764u);
    EXPECT_EQ(blipSamples(Blip::close).size(), 1102u + 1764u);
}

TEST(SpeechAudio, RequestsByPhraseLength) {
    const std::string sixty(60, 'a');
    EXPECT_TRUE(isCacheable(sixty));
    EXPECT_FALSE(isCacheable(sixty + "b"));
    // Characters as the user sees them, not bytes.
    std::string accents;
    // Each round adds an e and a combining accent, three bytes that show as one character. The
    // string is 180 bytes long yet sits exactly on the limit of 60 characters.
    for (int i = 0; i < 60; ++i)
        accents += "e\xcc\x81";
    EXPECT_TRUE(isCacheable(accents));
    EXPECT_DOUBLE_EQ(cacheLimitSeconds("twelve chars"), 3.2);
    EXPECT_EQ(speechPath("v", true), "/v1/text-to-speech/v/stream?output_format=pcm_22050");
    EXPECT_EQ(speechPath("v", false),
              "/v1/text-to-speech/v/stream?output_format=pcm_22050&optimize_streaming_latency=2");
    EXPECT_EQ(
        *parseJson(speechBody("Hi", true)),
        (Json{{"text", "Hi"},
              {"model_id", "eleven_multilingual_v2"},
              {"voice_settings", {{"stability", 0.6}, {"similarity_boost", 0.8}, {"style", 0}, {"speed", 1.05}}}}));
    EXPECT_EQ((*parseJson(speechBody("Hi", false)))["model_id"], "eleven_flash_v2_5");
    EXPECT_EQ((*parseJson(speechBody("Hi", false)))["voice_settings"]["stability"], 0.45);
    // The explicit length is needed because the data begins with a zero byte, which would end a
    // plain C string at once. Read as little-endian 16-bit samples, the bytes give -32768 and
    // 32767, scaled by 1/32768; the fifth byte is half a sample and is dropped.
    const auto samples = pcmToFloat(std::string("\x00\x80\xff\x7f\x01", 5));
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_FLOAT_EQ(samples[0], -1.0f);
    EXPECT_FLOAT_EQ(samples[1], 32767 * 3.0517578e-5f);
}

TEST(SpeechCache, PrivateFilesAndTheLeastRecentlyUsedGoFirst) {
    TemporaryFolder folder;
    // The limit of 3500 bytes holds two clips of 1500 but not three. Writing "c" would bring the
    // total to 4500, and removing one clip brings it back to 3000.
    SpeechCache cache(folder / "tts", 3500);
    cache.write("a", std::string(1500, 'a'));
    struct stat info {};
    ASSERT_EQ(::stat((folder / "tts").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder / "tts/a.pcm").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Ages are set by hand so that the order of use does not depend on how quickly the writes
    // follow each other or on the file system's time resolution.
    quillabode::testing::setModifiedAgo(folder / "tts/a.pcm", 100);
    cache.write("b", std::string(1500, 'b'));
    quillabode::testing::setModifiedAgo(folder / "tts/b.pcm", 50);
    // Reading "a" makes it the most recently used, so "b" goes when "c" needs the room.
    EXPECT_TRUE(cache.read("a").has_value());
    cache.write("c", std::string(1500, 'c'));
    EXPECT_TRUE(std::filesystem::exists(folder / "tts/a.pcm"));
    EXPECT_FALSE(std::filesystem::exists(folder / "tts/b.pcm"));
    EXPECT_TRUE(std::filesystem::exists(folder / "tts/c.pcm"));
    // A clip of 1000 bytes is too short to count, so reading it gives nothing even straight after
    // the write.
    cache.write("small", std::string(1000, 's'));
    EXPECT_EQ(cache.read("small"), std::nullopt);
}

/// A transport that the test answers by hand.
class FakeTransport final : public VoiceTransport {
public:
    // The handle stands for a running request, and destroying it is what counts as cancelling. The
    // count therefore also rises when a finished call's handle is dropped. It refers back to the
    // transport, which must outlive it.
    struct Call final : VoiceCall {
        explicit Call(FakeTransport& transport) : owner(transport) {}
        ~Call() override { owner.cancelled++; }
        FakeTransport& owner;
    };
    std::unique_ptr<VoiceCall> start(VoiceRequest request, Handlers given) override {
        requests.push_back(request);
        // Only the newest request's handlers are kept. A test that wants to answer an older
        // request has to copy them before the next one starts.
        handlers = std::move(given);
        return std::make_unique<Call>(*this);
    }
    std::vector<VoiceRequest> requests;
    Handlers handlers;
    int cancelled = 0;
};

/// A player that records and lets the test finish buffers.
class FakePlayer final : public SpeechPlayer {
public:
    // Only the length of the buffer is kept. The callback waits in the pending list, so a line
    // stays unfinished until the test says its sound has been heard.
    void schedule(std::vector<float> samples, std::function<void()> played) override {
        scheduledFrames.push_back(samples.size());
        pending.push_back(std::move(played));
    }
    // Records how many buffers were queued when playback began, which lets tests check the amount
    // buffered beforehand.
    void play() override { playedAtBuffers.push_back(scheduledFrames.size()); }
    void endOfSpeech() override { ++ends; }
    void stop() override { ++stops; }
    void overlay(std::vector<float> samples) override { blips.push_back(samples.size()); }
    void finishAll() {
        // The list is moved out before any callback runs, since a callback may schedule another
        // buffer and would otherwise change the list being walked.
        auto all = std::move(pending);
        pending.clear();
        for (auto& played : all)
            played();
    }
    std::vector<std::size_t> scheduledFrames;
    std::vector<std::size_t> playedAtBuffers;
    std::vector<std::function<void()>> pending;
    std::vector<std::size_t> blips;
    int ends = 0;
    int stops = 0;
};

class SpeakerTest : public ::testing::Test {
protected:
    SpeakerTest()
        : config(ConfigPaths::forHome(home.path()), suite, nullptr,
                 [this](const std::string& name) {
                     auto found = environment.find(name);
                     return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
                 }),
          log(config.logURL(), clock) {
        std::filesystem::create_directories(config.root());
        environment["ELEVENLABS_API_KEY"] = "key-1";
    }
    std::unique_ptr<Speaker> make(Speaker::Options options = {}) {
        options.origin = "https://voice.test";
        // Each speaker gets its own cache object on the same folder, and the origin set above
        // replaces whatever the caller passed.
        return std::make_unique<Speaker>(config, log, clock, player, transport, SpeechCache(home / "tts"), options);
    }
    /// Says the text and records what the callbacks did.
    void say(Speaker& speaker, const std::string& text) {
        speaker.say(
            text, [this] { events.push_back("start"); },
            [this](std::optional<VoiceError> error) {
                events.push_back(error ? "end " + error->description() : "end");
            });
    }
    std::string logText() const { return std::filesystem::exists(config.logURL()) ? readText(config.logURL()) : ""; }

    TemporaryFolder home;
    MemorySettingsStore suite;
    // Declared before the configuration, whose lookup reads it, because members are constructed in
    // the order of declaration.
    std::map<std::string, std::string> environment;
    Config config;
    ManualScheduler clock;
    InternLog log;
    FakeTransport transport;
    FakePlayer player;
    std::vector<std::string> events;
};

TEST_F(SpeakerTest, EmptyOrMutedLinesEndAtOnce) {
    auto speaker = make();
    say(*speaker, "");
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    suite.setBool("muted", true);
    say(*speaker, "Hello");
    speaker->blip(Blip::tick);
    // Each line adds a start and an end, so two lines make four events. A muted line still reports
    // both, which lets a caller waiting for the end carry on.
    EXPECT_EQ(events.size(), 4u);
    EXPECT_TRUE(transport.requests.empty());
    EXPECT_TRUE(player.blips.empty());
    suite.setBool("muted", false);
    // With the second option on, a line completes as if muted although the mute setting is off
    // again.
    auto testing = make(Speaker::Options{"", true});
    say(*testing, "Hello");
    EXPECT_EQ(events.size(), 6u);
    EXPECT_TRUE(transport.requests.empty());
}

TEST_F(SpeakerTest, ALongLineStreamsAndBeginsAfterSixTenthsOfASecond) {
    auto speaker = make();
    // One character past the cacheable length, which selects the low-latency request and keeps the
    // audio off the disk.
    const std::string text(61, 'x');
    say(*speaker, text);
    ASSERT_EQ(transport.requests.size(), 1u);
    const auto& request = transport.requests[0];
    EXPECT_EQ(request.url, "https://voice.test/v1/text-to-speech/" + std::string(defaultVoiceID) +
                               "/stream?output_format=pcm_22050&optimize_streaming_latency=2");
    EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{
                                   {"xi-api-key", "key-1"}, {"Content-Type", "application/json"}}));
    EXPECT_EQ(request.idleTimeout, 15);
    transport.handlers.response(200);
    // Bytes arrive in odd pieces; chunks are 8820 bytes and playback begins with the one that makes 26460.
    const std::string audio(30001, '\x01');
    for (std::size_t at = 0; at < audio.size(); at += 4999)
        transport.handlers.data(std::string_view(audio).substr(at, 4999));
    // A chunk of 8820 bytes is 4410 samples, or 0.2 s, so the third one reaches 0.6 s. Of the
    // 30001 bytes 26460 are now queued, and the other 3541 wait for a full chunk or the end of the
    // stream.
    EXPECT_EQ(player.scheduledFrames, (std::vector<std::size_t>{4410, 4410, 4410}));
    EXPECT_EQ(player.playedAtBuffers, std::vector<std::size_t>{3});
    EXPECT_EQ(events, std::vector<std::string>{"start"});
    transport.handlers.finished(std::nullopt);
    // The odd last byte is dropped.
    EXPECT_EQ(player.scheduledFrames.back(), (30000u - 26460u) / 2);
    player.finishAll();
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    EXPECT_FALSE(std::filesystem::exists(home / "tts"));
}

// The 20000 bytes never reach the 26460 that start playback. Two full chunks are queued as they
// arrive; the end of the stream then flushes the last 2360 bytes as a third buffer and starts
// playing. The finish must do both, or a short line would never be heard.
TEST_F(SpeakerTest, AShortStreamBeginsAtItsEnd) {
    auto speaker = make();
    say(*speaker, std::string(61, 'x'));
    transport.handlers.response(200);
    transport.handlers.data(std::string(20000, '\x02'));
    EXPECT_TRUE(player.playedAtBuffers.empty());
    transport.handlers.finished(std::nullopt);
    EXPECT_EQ(player.playedAtBuffers, std::vector<std::size_t>{3});
    EXPECT_EQ(events, std::vector<std::string>{"start"});
    player.finishAll();
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
}

TEST_F(SpeakerTest, ShortPhrasesAreCachedAndPlayFromTheCache) {
    environment["VOICE_ID"] = "21m00Tcm4TlvDq8ikWAM";
    auto speaker = make();
    // The file name is the key of this voice and phrase, the same value that the phrase key test
    // expects.
    const auto file = home / "tts/e6d3909ece817247.pcm";
    EXPECT_EQ(speaker->cacheURL("Anything else?"), file);
    EXPECT_EQ(speaker->cacheURL(std::string(61, 'x')), std::nullopt);
    say(*speaker, "Anything else?");
    EXPECT_EQ(transport.requests.at(0).url,
              "https://voice.test/v1/text-to-speech/21m00Tcm4TlvDq8ikWAM/stream?output_format=pcm_22050");
    transport.handlers.response(200);
    transport.handlers.data(std::string(2001, '\x03'));
    transport.handlers.finished(std::nullopt);
    // The odd byte is cut before storing, and the 2000 bytes left are enough for the next read to
    // accept the file.
    EXPECT_EQ(std::filesystem::file_size(file), 2000u);
    player.finishAll();

    events.clear();
    say(*speaker, "Anything else?");
    // Played from the disk: no request, and the voice begins before say returns.
    EXPECT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(events, std::vector<std::string>{"start"});
    player.finishAll();
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));

    // A change of voice changes the key.
    environment["VOICE_ID"] = "another-voice-id-000";
    say(*speaker, "Anything else?");
    EXPECT_EQ(transport.requests.size(), 2u);
}

TEST_F(SpeakerTest, TheCacheLimitFollowsTheTextLength) {
    auto speaker = make();
    const std::string text = "twelve chars";
    const auto file = *speaker->cacheURL(text);
    // Twelve characters allow 3.2 s, which is 3.2 × 22050 × 2 = 141120 bytes. Audio that reaches
    // the limit is not stored, while one sample less is. The larger size has to come first, as the
    // smaller one leaves a file behind.
    for (const auto& [bytes, cached] : {std::pair{141120u, false}, std::pair{141118u, true}}) {
        say(*speaker, text);
        transport.handlers.response(200);
        transport.handlers.data(std::string(bytes, '\x04'));
        transport.handlers.finished(std::nullopt);
        EXPECT_EQ(std::filesystem::exists(file), cached) << bytes;
    }
    // A file of 1000 bytes or fewer counts as none.
    writeText(file, std::string(1000, 'a'));
    say(*speaker, text);
    EXPECT_EQ(transport.requests.size(), 3u);
    // Two bytes past the minimum, the file is used and the request count stays at three.
    writeText(file, std::string(1002, 'a'));
    say(*speaker, text);
    EXPECT_EQ(transport.requests.size(), 3u);
}

TEST_F(SpeakerTest, ASupersededUtteranceCallsNothing) {
    auto speaker = make();
    say(*speaker, std::string(61, 'a'));
    transport.handlers.response(200);
    transport.handlers.data(std::string(30000, '\x05'));
    // Copies of the first line's handlers and buffer callbacks are kept so that they can fire
    // late, after the second line has taken over. This mimics network and audio events already on
    // their way when a line is replaced.
    auto firstHandlers = transport.handlers;
    auto firstBuffers = std::move(player.pending);
    player.pending.clear();
    ASSERT_EQ(events, std::vector<std::string>{"start"});
    speaker->say(
        std::string(61, 'b'), [] {}, [](std::optional<VoiceError>) {});
    // Starting the second line drops the first one's call handle, which the fake counts as a
    // cancel.
    EXPECT_EQ(transport.cancelled, 1);
    for (auto& played : firstBuffers)
        played();
    firstHandlers.finished(std::nullopt);
    EXPECT_EQ(events, std::vector<std::string>{"start"});
}

TEST_F(SpeakerTest, FailuresEndTheUtteranceWithTheirError) {
    auto speaker = make();
    const std::pair<int, std::string> cases[] = {
        {401, "badKey"}, {403, "badKey"}, {500, "network(\"TTS 500\")"}, {0, "network(\"TTS 0\")"}};
    for (const auto& [status, description] : cases) {
        events.clear();
        say(*speaker, "Hello");
        transport.handlers.response(status);
        // The error is not reported from inside the transport's callback but handed to the
        // scheduler. Even advancing by zero is needed to deliver it, and start still comes before
        // end.
        EXPECT_TRUE(events.empty());
        clock.advance(0);
        EXPECT_EQ(events, (std::vector<std::string>{"start", "end " + description})) << status;
        EXPECT_NE(logText().find("Z tts error " + description + "\n"), std::string::npos);
    }
    events.clear();
    say(*speaker, "Hello");
    transport.handlers.response(200);
    // A failure below HTTP carries its own message, which reaches the end callback unchanged even
    // though the status was 200.
    transport.handlers.finished("Connection refused");
    clock.advance(0);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end Connection refused"}));
}

TEST_F(SpeakerTest, WithoutAKeyNothingIsSent) {
    environment.erase("ELEVENLABS_API_KEY");
    auto speaker = make();
    say(*speaker, "Hello");
    clock.advance(0);
    EXPECT_TRUE(transport.requests.empty());
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end noKey"}));
    EXPECT_NE(logText().find("Z tts error noKey\n"), std::string::npos);
}

TEST_F(SpeakerTest, AStreamWithoutAudioEndsCleanly) {
    auto speaker = make();
    say(*speaker, "Hello");
    transport.handlers.response(200);
    // A single byte is not a whole sample, so there is nothing to queue. The line must then end by
    // itself, since no buffer will ever report that it was played.
    transport.handlers.data("\x01");
    transport.handlers.finished(std::nullopt);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    EXPECT_TRUE(player.scheduledFrames.empty());
}

TEST_F(SpeakerTest, BlipsCutIn) {
    auto speaker = make();
    speaker->blip(Blip::open);
    EXPECT_EQ(player.blips, std::vector<std::size_t>{2645});
}

// With no output device nothing is rendered that could mark a buffer as heard. The callbacks come
// through the scheduler instead, so a speaker waiting for them does not hang.
TEST(MixerSpeechPlayer, WithoutADeviceEveryUtteranceStillEnds) {
    BufferAudioOutput output(48000, false);
    ManualScheduler scheduler;
    PostedActions posted;
    MixerSpeechPlayer player(output, scheduler, posted.poster());
    int played = 0;
    player.schedule(std::vector<float>(4410, 0.5f), [&] { ++played; });
    player.schedule(std::vector<float>(100, 0.5f), [&] { ++played; });
    player.play();
    player.endOfSpeech();
    scheduler.advance(0);
    EXPECT_EQ(played, 2);
}

TEST(MixerSpeechPlayer, BuffersPlayBackToBackAndReportWhenHeard) {
    BufferAudioOutput output(48000, true);
    ManualScheduler scheduler;
    PostedActions posted;
    MixerSpeechPlayer player(output, scheduler, posted.poster());
    std::vector<int> heard;
    player.schedule(std::vector<float>(2205, 0.5f), [&] { heard.push_back(1); });
    player.schedule(std::vector<float>(2205, 0.5f), [&] { heard.push_back(2); });
    // Rendering before play gives 0.05 s of silence, or 2400 frames at 48000, which is where the
    // speech is later expected to start.
    output.render(0.05);
    EXPECT_EQ(output.peak(0, output.frames()), 0.0);
    player.play();
    player.endOfSpeech();
    // Each buffer lasts 0.1 s, or 4800 frames at the mixer's rate, so 0.25 s covers both with some
    // room.
    output.render(0.25);
    // Completions are posted rather than called while rendering, so the queue has to be run before
    // they can be checked.
    posted.runPending();
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    // 0.2 s of speech at the mixer's rate, with no gap between the buffers.
    const std::size_t start = 2400;
    EXPECT_GT(output.rms(0, start + 100, start + 9500), 0.4);
    EXPECT_EQ(output.mixer().voiceCount(), 0u);

    // A page turn's tick plays over a line that is playing: the line goes on and is heard once played.
    player.schedule(std::vector<float>(22050, 0.5f), [&] { heard.push_back(3); });
    player.play();
    const std::size_t before = output.frames();
    player.overlay(blipSamples(Blip::tick));
    // Runs everything already waiting before more sound is rendered, so that a callback fired too
    // early by the overlay would show up in the next check.
    scheduler.advance(0);
    posted.runPending();
    EXPECT_EQ(heard, (std::vector<int>{1, 2})) << "the tick cut the line short";
    output.render(1.2);
    posted.runPending();
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 3}));
    // The speech alone peaks at 0.5 and the tick alone at 0.12. Only their sum, about 0.62, passes
    // 0.55. The window of 2000 frames is longer than the tick, which takes about 1440 frames at
    // this rate.
    EXPECT_GT(output.peak(before, before + 2000), 0.55) << "the tick is mixed over the speech";
    player.stop();
}

} // namespace
