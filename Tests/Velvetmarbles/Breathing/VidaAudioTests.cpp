/*
 * Plays the voice and breath of a breathing phase into a memory buffer and reads the samples back.
 * Made-up clips of constant level let a sample's value tell which clip sounds and how loud, and a
 * ramp tells from which position in the clip. A test hands the clips to VidaAudio, calls phase
 * with the phase's length, its progress and the preferences, then renders seconds into the buffer,
 * two samples a frame. Expected frames come from BreathAudioPlan, asked with the same lengths. The
 * decoder tests read the resources folder instead.
 */
#include "Breathing/BreathAudioPlan.hpp"
#include "Breathing/VidaAudio.hpp"
#include "Platform/Mp3Decoder.hpp"

#include "BufferAudioOutput.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace quillabode;
using quillabode::testing::BufferAudioOutput;

namespace {

constexpr int rate = 48000;

AudioClip constant(float value, double seconds) {
    AudioClip clip;
    clip.sampleRate = rate;
    clip.samples.assign(static_cast<std::size_t>(std::llround(seconds * rate)), value);
    return clip;
}

/// Each frame's sample tells its own position in the clip.
AudioClip ramp(double seconds) {
    AudioClip clip;
    clip.sampleRate = rate;
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    clip.samples.resize(frames);
    // Starting at 0.1 rather than 0 keeps the first frame audible, so firstSoundFrom finds the
    // clip even when it plays from its beginning.
    for (std::size_t i = 0; i < frames; ++i)
        clip.samples[i] = 0.1f + 0.8f * static_cast<float>(i) / static_cast<float>(frames);
    return clip;
}

VidaPreferences audible(double volume = 1) {
    VidaPreferences preferences;
    preferences.muted = false;
    preferences.voice = true;
    preferences.breath = true;
    preferences.volume = volume;
    return preferences;
}

// Voices sit at 0.5 and breaths at 0.25 so that a sample tells them apart. voice-rest lasts 1.5 s
// whatever the arguments; the closing-line test counts on it.
std::map<std::string, AudioClip> clips(double voiceSeconds = 1, double breathSeconds = 2) {
    return {{"voice-inhale", constant(0.5f, voiceSeconds)},    {"voice-hold", constant(0.5f, voiceSeconds)},
            {"voice-exhale", constant(0.5f, voiceSeconds)},    {"voice-rest", constant(0.5f, 1.5)},
            {"breath-inhale", constant(0.25f, breathSeconds)}, {"breath-exhale", constant(0.25f, breathSeconds)}};
}

// Reads the first of each frame's two samples and compares it with exact zero. When nothing sounds
// it returns the frame count, which is no valid index.
std::size_t firstSoundFrom(const BufferAudioOutput& output, std::size_t from) {
    for (std::size_t i = from; i < output.frames(); ++i)
        if (output.samples()[2 * i] != 0.0f) return i;
    return output.frames();
}

std::filesystem::path resources() {
    const char* folder = std::getenv("QUILLABODE_RESOURCES");
    return folder != nullptr ? std::filesystem::path(folder)
                             : std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources";
}

} // namespace

TEST(Mp3Decoder, TheShippedClipsDecodeAndStartOnTheirSound) {
    const auto loaded = VidaAudio::loadClips(resources());
    ASSERT_EQ(loaded.size(), 6u);
    for (const auto& [name, clip] : loaded) {
        EXPECT_EQ(clip.sampleRate, 48000) << name;
        EXPECT_EQ(clip.channels, 1) << name;
        EXPECT_GT(clip.duration(), 0.2) << name;
        EXPECT_LT(clip.duration(), 6.0) << name;
    }
    // The spoken cues must fit the shortest phases they play in (2 s) and start at once: the encoder's
    // delay is dropped, so the first audible sample comes within 20 ms.
    for (const char* name : {"voice-inhale", "voice-hold", "voice-exhale"}) {
        const AudioClip& clip = loaded.at(name);
        EXPECT_LE(clip.duration(), 2.0) << name;
        std::size_t first = 0;
        // Samples below 0.01 count as silence, since lossy coding leaves faint noise. A clip with
        // nothing louder runs to its end, past 0.2 s by the check above, and so fails the limit of
        // 960 frames (0.02 × 48000).
        while (first < clip.samples.size() && std::abs(clip.samples[first]) < 0.01f)
            ++first;
        EXPECT_LT(first, 960u) << name;
    }
}

TEST(Mp3Decoder, RefusesWhatIsNotMp3) {
    EXPECT_THROW(Mp3Decoder::load(resources() / "no-such-clip.mp3"), Mp3DecodeError);
    EXPECT_THROW(Mp3Decoder::load(resources() / "icon.png"), Mp3DecodeError);
    // A folder of clips without any: nothing loads, nothing fails.
    EXPECT_TRUE(VidaAudio::loadClips(resources() / "characters").empty());
}

TEST(VidaAudio, VoicePlaysAtTheVolumeAndBreathAtSevenTenths) {
    BufferAudioOutput output;
    VidaAudio audio(output, clips(), false);
    audio.phase(BreathingPhase::inhale, 5, 0, audible(0.5));
    EXPECT_DOUBLE_EQ(audio.volume("voice-inhale"), 0.5);
    EXPECT_DOUBLE_EQ(audio.volume("breath-inhale"), 0.35);
    // Only the first frame is read, so 10 ms is enough. A breath mixed in from the start would add
    // 0.25 × 0.35 = 0.0875 to it.
    output.render(0.01);
    EXPECT_FLOAT_EQ(output.samples()[0], 0.25f); // 0.5 × 0.5
}

TEST(VidaAudio, TheBreathFollowsTheVoiceOnTheExactFrameOfThePlan) {
    BufferAudioOutput output;
    VidaAudio audio(output, clips(1, 2), false);
    audio.phase(BreathingPhase::inhale, 5, 0, audible());
    const BreathAudioPlan plan(5, 0, 1, 2, true, true);
    ASSERT_TRUE(plan.breathDelay);
    const auto expected = static_cast<std::size_t>(std::llround(*plan.breathDelay * rate));
    output.render(5);
    // The voice sounds from the first frame; after it the breath comes in on its frame and not before.
    EXPECT_FLOAT_EQ(output.samples()[0], 0.5f);
    // The 1 s voice fills frames 0 to 47999, so the search begins at 48000; a hit before the
    // expected frame means the breath came early.
    EXPECT_EQ(firstSoundFrom(output, 48000), expected);
    EXPECT_FLOAT_EQ(output.samples()[2 * expected], 0.25f * 0.7f);
    EXPECT_DOUBLE_EQ(audio.volume("breath-inhale"), 0.7);
}

TEST(VidaAudio, EachPhasePlaysItsOwnClips) {
    struct Case {
        BreathingPhase phase;
        std::vector<std::string> playing;
    };
    const std::vector<Case> cases{
        {BreathingPhase::settle, {}},
        {BreathingPhase::inhale, {"voice-inhale", "breath-inhale"}},
        {BreathingPhase::sip, {}},
        {BreathingPhase::hold, {"voice-hold"}},
        {BreathingPhase::exhale, {"voice-exhale", "breath-exhale"}},
        {BreathingPhase::rest, {"voice-hold"}},
    };
    BufferAudioOutput output;
    VidaAudio audio(output, clips(), false);
    for (const auto& c : cases) {
        // Each phase follows an inhale, so settle and sip must also silence what played before them.
        audio.phase(BreathingPhase::inhale, 5, 0, audible());
        audio.phase(c.phase, 5, 0, audible());
        // Going through the full list of names also catches a clip that should be silent. Nothing
        // is rendered, so isPlaying has to count a breath that is still waiting out its delay.
        for (const auto& name : VidaAudio::clipNames()) {
            const bool wanted = std::find(c.playing.begin(), c.playing.end(), name) != c.playing.end();
            EXPECT_EQ(audio.isPlaying(name), wanted) << toString(c.phase) << " " << name;
        }
    }
}

TEST(VidaAudio, AVoiceLongerThanItsPhaseIsSkippedWhileTheBreathPlays) {
    BufferAudioOutput output;
    VidaAudio audio(output, clips(3, 2), false);
    audio.phase(BreathingPhase::exhale, 2, 0, audible());
    EXPECT_FALSE(audio.isPlaying("voice-exhale"));
    EXPECT_TRUE(audio.isPlaying("breath-exhale"));
}

TEST(VidaAudio, ResumingHalfwayThroughAnInhaleStartsTheBreathWhereThePlanSays) {
    BufferAudioOutput output;
    auto set = clips(1, 3);
    // A constant breath would sound the same from any offset; the ramp makes its first audible
    // sample show where in the clip playing began.
    set["breath-inhale"] = ramp(3);
    VidaAudio audio(output, std::move(set), false);
    audio.phase(BreathingPhase::inhale, 5, 0.5, audible());
    // The plan takes elapsed seconds where phase takes a fraction: half of 5 s is 2.5.
    const BreathAudioPlan plan(5, 2.5, 1, 3, true, true);
    ASSERT_TRUE(plan.breathDelay);
    EXPECT_EQ(plan.voiceOffset.has_value(), audio.isPlaying("voice-inhale"));
    output.render(0.001);
    const auto offsetFrame = static_cast<std::size_t>(std::llround(plan.breathOffset * rate));
    // The ramp's formula at the offset, times the breath's share of the volume. An offset of 0.5 s
    // would be frame 24000 of 144000, giving 0.7 × (0.1 + 0.8 / 6), about 0.163.
    const float expected = 0.7f * (0.1f + 0.8f * static_cast<float>(offsetFrame) / (3.0f * rate));
    const std::size_t first = firstSoundFrom(output, 0);
    EXPECT_EQ(first, static_cast<std::size_t>(std::llround(*plan.breathDelay * rate)));
    EXPECT_NEAR(output.samples()[2 * first], expected, 1e-4);
}

TEST(VidaAudio, TheBreathFadesOnceBeforeThePhaseEnds) {
    struct Case {
        double remaining;
        std::optional<std::size_t> fadeFrames;
    };
    // 0.3 s left is too early for a fade; 0.15 s gives 0.15 × 48000 = 7200 frames; 0.005 s would
    // give 240 but is raised to 480, that is 10 ms. NaN starts no fade.
    const std::vector<Case> cases{{0.3, std::nullopt}, {0.15, 7200}, {0.005, 480}, {std::nan(""), std::nullopt}};
    for (const auto& c : cases) {
        BufferAudioOutput output;
        VidaAudio audio(output, {{"breath-exhale", constant(0.5f, 4)}}, false);
        audio.phase(BreathingPhase::exhale, 6, 0, audible());
        output.render(3); // the breath is sounding
        audio.fadeNearBoundary(c.remaining);
        if (c.fadeFrames) audio.fadeNearBoundary(0.001); // a second call in the same phase changes nothing
        EXPECT_EQ(audio.fading(), c.fadeFrames.has_value()) << c.remaining;
        const std::size_t from = output.frames();
        output.render(0.3);
        const auto& s = output.samples();
        if (!c.fadeFrames) {
            // By frame 1000 a fade of 480 frames would have reached zero, so the full 0.5 × 0.7
            // speaks against one having started.
            EXPECT_FLOAT_EQ(s[2 * (from + 1000)], 0.35f) << c.remaining;
            continue;
        }
        // The fade's first frame is already one step down, so n frames reach zero on frame n − 1.
        // With 7200, frame 3599 is at 1 − 3600/7200 = 0.5 and frame 7199 at 0.
        const std::size_t end = from + *c.fadeFrames - 1;
        EXPECT_GT(s[2 * (end - 1)], 0.0f) << c.remaining;
        EXPECT_EQ(s[2 * end], 0.0f) << c.remaining;
        if (*c.fadeFrames > 2) { // straight: halfway through, half the level
            EXPECT_NEAR(s[2 * (from + *c.fadeFrames / 2 - 1)], 0.35f / 2, 0.35f / 100) << c.remaining;
        }
    }
    // The next phase clears the fade and plays at full volume again.
    BufferAudioOutput output;
    VidaAudio audio(output, clips(), false);
    audio.phase(BreathingPhase::exhale, 6, 0, audible());
    audio.fadeNearBoundary(0.1);
    audio.phase(BreathingPhase::inhale, 6, 0, audible());
    EXPECT_FALSE(audio.fading());
}

TEST(VidaAudio, MutedSilentOrQuietPlaysNothing) {
    VidaPreferences muted = audible();
    muted.muted = true;
    VidaPreferences quiet = audible(0);
    for (const bool silent : {false, true}) {
        for (const auto& preferences : {muted, quiet, audible()}) {
            // Two settings of silent times three preferences make six cases; the one with nothing
            // to hold the sound back is left out.
            if (!silent && preferences == audible()) continue;
            BufferAudioOutput output;
            VidaAudio audio(output, clips(), silent);
            audio.phase(BreathingPhase::inhale, 5, 0, preferences);
            // A length of 0 tells the caller there is no line to wait for. The render below then
            // covers both phase and finish.
            EXPECT_EQ(audio.finish(preferences), 0.0);
            output.render(2);
            EXPECT_EQ(output.peak(0, output.frames()), 0.0);
        }
    }
    // Muting stops what plays.
    BufferAudioOutput output;
    VidaAudio audio(output, clips(), false);
    audio.phase(BreathingPhase::inhale, 5, 0, audible());
    audio.apply(muted);
    for (const auto& name : VidaAudio::clipNames())
        EXPECT_FALSE(audio.isPlaying(name)) << name;
}

TEST(VidaAudio, TheClosingLineReportsItsLength) {
    BufferAudioOutput output;
    VidaAudio audio(output, clips(), false);
    EXPECT_DOUBLE_EQ(audio.finish(audible()), 1.5);
    EXPECT_TRUE(audio.isPlaying("voice-rest"));
    VidaPreferences breathOnly = audible();
    breathOnly.voice = false;
    EXPECT_EQ(audio.finish(breathOnly), 0.0);
    // Without the clip the chime is not held back.
    auto set = clips();
    set.erase("voice-rest");
    VidaAudio without(output, std::move(set), false);
    EXPECT_EQ(without.finish(audible()), 0.0);
    EXPECT_FALSE(without.hasClip("voice-rest"));
    EXPECT_EQ(without.duration("voice-rest"), 0.0);
}
