/*
 * Checks AudioMixer by starting voices on made-up clips, rendering blocks and reading single
 * samples. The clips mostly hold a constant or a ramp, so a sample's value shows the gain applied
 * or the clip frame read. Time moves as frames are rendered, at 48000 per second, so fades, delays
 * and clip ends fall on frames that can be counted. Output is interleaved stereo: frame i has its
 * left sample at 2 * i and its right one just after.
 */
#include "Audio/AudioMixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace quillabode;

namespace {

constexpr int rate = 48000;

// Made at the mixer's own rate, so no resampling filter touches the level and samples can be
// compared exactly.
std::shared_ptr<const AudioClip> constant(float value, double seconds, int channels = 1) {
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = rate;
    clip->channels = channels;
    clip->samples.assign(static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels), value);
    return clip;
}

std::vector<float> render(AudioMixer& mixer, std::size_t frames) {
    // 99 lies far outside the clamped output, so a frame the mixer leaves unwritten, or adds to
    // instead of overwriting, shows up.
    std::vector<float> out(frames * 2, 99.0f);
    mixer.render(out.data(), frames);
    return out;
}

} // namespace

TEST(AudioMixer, AFadeReachesSilenceIn12Milliseconds) {
    AudioMixer mixer(rate);
    const auto voice = mixer.play(constant(0.5f, 1), 1, 0);
    render(mixer, 480);
    // 0.012 s times 48000 is 576 frames. In even steps each takes 0.5 / 576, about 0.0009, off the
    // level, so the first is already just below 0.5 and frame 575 is exactly zero.
    mixer.setGain(voice, 0, 0.012);
    const auto fade = render(mixer, 576); // 12 ms
    // Falls every frame and lands on silence on the last frame of the 12 ms, not later.
    for (std::size_t i = 1; i < 576; ++i)
        EXPECT_LT(fade[2 * i], fade[2 * (i - 1)]) << i;
    EXPECT_GT(fade[0], 0.49f);
    EXPECT_EQ(fade[2 * 575], 0.0f);
    EXPECT_EQ(fade[2 * 575 + 1], 0.0f);
    EXPECT_EQ(mixer.gain(voice), 0.0);
    // Still a voice (the clip goes on) but silent.
    EXPECT_TRUE(mixer.isPlaying(voice));
    for (float s : render(mixer, 100))
        EXPECT_EQ(s, 0.0f);
}

TEST(AudioMixer, PanIsEqualPowerAndUnityAtTheCentre) {
    struct Case {
        double pan;
        double left;
        double right;
    };
    // The factor √2 gives the centre a gain of 1 on both sides. Pan -0.3 means an angle of 0.7 * π
    // / 4, so left is about 1.206 and right 0.739; their squares add up to 2, as they must for
    // each pan here.
    const double s2 = std::numbers::sqrt2;
    const std::vector<Case> cases = {
        {-1, s2, 0},
        {-0.3, s2 * std::cos(0.7 * std::numbers::pi / 4), s2 * std::sin(0.7 * std::numbers::pi / 4)},
        {0, 1, 1},
        {0.3, s2 * std::sin(0.7 * std::numbers::pi / 4), s2 * std::cos(0.7 * std::numbers::pi / 4)},
        {1, 0, s2},
        {-7, s2, 0}, // clamped
        {std::nan(""), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pan);
        const auto gains = AudioMixer::panGains(c.pan);
        EXPECT_NEAR(gains.left, c.left, 1e-12);
        EXPECT_NEAR(gains.right, c.right, 1e-12);
        EXPECT_NEAR(gains.left * gains.left + gains.right * gains.right, 2, 1e-12);

        AudioMixer mixer(rate);
        mixer.play(constant(0.25f, 0.01), 1, c.pan);
        const auto out = render(mixer, 10);
        // Samples 10 and 11 are the left and right of frame 5. With an input of 0.25 even the
        // largest gain, √2, gives 0.354, clear of the clamp.
        EXPECT_NEAR(out[10], 0.25 * c.left, 1e-6);
        EXPECT_NEAR(out[11], 0.25 * c.right, 1e-6);
    }
}

TEST(AudioMixer, StereoClipsAreBalancedChannelByChannel) {
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = rate;
    clip->channels = 2;
    clip->samples = {0.4f, -0.2f, 0.4f, -0.2f};
    AudioMixer mixer(rate);
    mixer.play(clip, 0.5, 0);
    const auto out = render(mixer, 3);
    EXPECT_FLOAT_EQ(out[0], 0.2f);
    EXPECT_FLOAT_EQ(out[1], -0.1f);
    EXPECT_EQ(out[4], 0.0f); // past the end
}

TEST(AudioMixer, VoicesEndWithTheirClipAndMixClamped) {
    AudioMixer mixer(rate);
    const auto a = mixer.play(constant(0.8f, 0.001), 1, 0); // 48 frames
    const auto b = mixer.play(constant(0.8f, 0.002), 1, 0);
    EXPECT_EQ(mixer.voiceCount(), 2u);
    const auto out = render(mixer, 100);
    EXPECT_EQ(out[0], 1.0f); // 1.6 clamped
    // Frame 60 lies past the 48 frames of the first clip but inside the 96 of the second, so one
    // voice is left.
    EXPECT_FLOAT_EQ(out[2 * 60], 0.8f);
    EXPECT_EQ(out[2 * 99], 0.0f);
    EXPECT_FALSE(mixer.isPlaying(a));
    EXPECT_FALSE(mixer.isPlaying(b));
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

TEST(AudioMixer, StopIsImmediateForTheOwnerButRampsOutWithoutAClick) {
    AudioMixer mixer(rate);
    const auto voice = mixer.play(constant(0.5f, 1), 1, 0);
    render(mixer, 10);
    mixer.stop(voice);
    // The handle is dead at once, while the voice stays counted until its release has been
    // rendered.
    EXPECT_FALSE(mixer.isPlaying(voice));
    EXPECT_EQ(mixer.voiceCount(), 1u);
    const auto out = render(mixer, 240);
    // The release has to fit in the 240 frames rendered, and its last frame, release - 1, must be
    // silent. A hard cut would show as a step of 0.5 against the 0.01 allowed.
    const auto release = static_cast<std::size_t>(AudioMixer::releaseSeconds * rate);
    for (std::size_t i = 1; i < release; ++i)
        EXPECT_LT(std::abs(out[2 * i] - out[2 * (i - 1)]), 0.01f);
    EXPECT_EQ(out[2 * (release - 1)], 0.0f);
    EXPECT_EQ(mixer.voiceCount(), 0u);
    // A stopped voice ignores later changes.
    mixer.setGain(voice, 1);
    EXPECT_EQ(mixer.gain(voice), 0.0);
}

TEST(AudioMixer, MasterVolumeScalesTheWholeMix) {
    AudioMixer mixer(rate);
    mixer.setMasterVolume(0.5);
    mixer.play(constant(0.5f, 0.01), 1, 0);
    mixer.play(constant(0.25f, 0.01), 1, 0);
    // The master volume acts on the sum: (0.5 + 0.25) * 0.5 is 0.375.
    EXPECT_FLOAT_EQ(render(mixer, 1)[0], 0.375f);
    mixer.setMasterVolume(std::nan(""));
    EXPECT_EQ(mixer.masterVolume(), 0.0);
}

TEST(AudioMixer, Int16OutputAndOtherRates) {
    AudioMixer mixer(rate);
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = 24000; // resampled to the mixer's rate on play
    clip->channels = 1;
    clip->samples.assign(2400, 0.5f);
    int wakes = 0;
    mixer.setActivityHandler([&] { ++wakes; });
    const auto voice = mixer.play(clip, 1, 0);
    EXPECT_EQ(wakes, 1);
    // 2400 frames at 24000 become 4800 at the mixer's rate; the other 200 show the silence after
    // the end.
    std::vector<std::int16_t> out(2 * 4800 + 2 * 200);
    mixer.render(out.data(), 5000);
    // 0.5 of full scale is about 16384, and the tolerance leaves room for resampling and rounding.
    EXPECT_NEAR(out[2 * 2400], 16384, 4);
    EXPECT_EQ(out[2 * 2400], out[2 * 2400 + 1]);
    EXPECT_EQ(out[2 * 4900], 0);
    EXPECT_FALSE(mixer.isPlaying(voice));
    // An empty clip never becomes a voice.
    mixer.play(std::make_shared<AudioClip>(), 1, 0);
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

namespace {

/// A ramp from 0 up, one step per frame, so a rendered sample tells which clip frame was read.
std::shared_ptr<const AudioClip> ramp(std::size_t frames) {
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = rate;
    clip->samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i)
        clip->samples[i] = static_cast<float>(i) / static_cast<float>(frames);
    return clip;
}

// Looks at the left channel only and returns the frame count when all of it is silent, which the
// stopped-voice test relies on.
std::size_t firstSound(const std::vector<float>& stereo) {
    for (std::size_t i = 0; i < stereo.size() / 2; ++i)
        if (stereo[2 * i] != 0.0f) return i;
    return stereo.size() / 2;
}

} // namespace

TEST(AudioMixer, ADelayedVoiceStartsOnItsExactFrameWhateverTheBlockSize) {
    // 1.12 s at 48 kHz is frame 53,760; blocks of odd sizes must not move it.
    for (const std::size_t block : {std::size_t{512}, std::size_t{441}, std::size_t{53760}, std::size_t{100000}}) {
        // A block of 512 puts the start on a block's first frame (105 * 512), 441 puts it 399
        // frames into a block, and 100000 has it inside the very first one.
        AudioMixer mixer(rate);
        AudioMixer::Start start;
        start.delay = 1.12;
        mixer.play(constant(0.5f, 0.5), start);
        std::vector<float> all;
        while (all.size() / 2 < 60000) {
            const auto part = render(mixer, block);
            all.insert(all.end(), part.begin(), part.end());
        }
        EXPECT_EQ(firstSound(all), 53760u) << block;
        EXPECT_EQ(all[2 * 53760], 0.5f);
    }
}

TEST(AudioMixer, AnOffsetStartsInsideTheClipAndARateStretchesIt) {
    {
        AudioMixer mixer(rate);
        AudioMixer::Start start;
        start.offset = 0.5; // frame 24,000 of a 48,000-frame ramp
        mixer.play(ramp(48000), start);
        const auto out = render(mixer, 2);
        EXPECT_FLOAT_EQ(out[0], 0.5f);
        EXPECT_FLOAT_EQ(out[2], 24001.0f / 48000.0f);
    }
    struct Case {
        double rate;
        std::size_t frames;
    };
    // Each output frame advances the clip by the rate: the clip lasts its length over the rate.
    for (const Case c : {Case{0.5, 2000}, Case{1.0417, 960}, Case{2.0, 500}}) {
        AudioMixer mixer(rate);
        AudioMixer::Start start;
        // At 1.0417, output frame 959 reads clip position 998.99 and frame 960 would read 1000.03,
        // past the end, so 960 frames sound.
        start.rate = c.rate;
        const auto voice = mixer.play(constant(0.25f, 1000.0 / rate), start);
        const auto out = render(mixer, 4000);
        std::size_t sounding = 0;
        for (std::size_t i = 0; i < 4000; ++i)
            if (out[2 * i] != 0.0f) ++sounding;
        EXPECT_EQ(sounding, c.frames) << c.rate;
        EXPECT_FALSE(mixer.isPlaying(voice));
    }
    // Half speed reads halfway between neighbours.
    AudioMixer mixer(rate);
    AudioMixer::Start start;
    start.rate = 0.5;
    mixer.play(ramp(100), start);
    const auto out = render(mixer, 3);
    // Frame 1 reads position 0.5, midway between 0 and 0.01; frame 2 reads position 1.
    EXPECT_FLOAT_EQ(out[2], 0.005f);
    EXPECT_FLOAT_EQ(out[4], 0.01f);
}

TEST(AudioMixer, AVoiceStoppedWhileItWaitsNeverSounds) {
    AudioMixer mixer(rate);
    AudioMixer::Start start;
    start.delay = 0.1;
    const auto voice = mixer.play(constant(0.5f, 0.5), start);
    EXPECT_TRUE(mixer.isPlaying(voice));
    render(mixer, 100);
    mixer.stop(voice);
    // The delay is 4800 frames, 100 of them already rendered, so this block runs well past the
    // planned start.
    const auto out = render(mixer, 10000);
    EXPECT_EQ(firstSound(out), 10000u);
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

TEST(AudioMixer, AnOffsetPastTheEndPlaysNothing) {
    AudioMixer mixer(rate);
    AudioMixer::Start start;
    start.offset = 2;
    // Two seconds into a clip of one second there is nothing to read, so no voice is made and the
    // returned handle is not playing.
    const auto voice = mixer.play(constant(0.5f, 1), start);
    EXPECT_FALSE(mixer.isPlaying(voice));
    EXPECT_EQ(mixer.voiceCount(), 0u);
}
