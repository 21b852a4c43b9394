#include "Audio/AudioMixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace quillabode;

namespace {

constexpr int rate = 48000;

std::shared_ptr<const AudioClip> constant(float value, double seconds, int channels = 1) {
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = rate;
    clip->channels = channels;
    clip->samples.assign(static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels), value);
    return clip;
}

std::vector<float> render(AudioMixer& mixer, std::size_t frames) {
    std::vector<float> out(frames * 2, 99.0f);
    mixer.render(out.data(), frames);
    return out;
}

} // namespace

TEST(AudioMixer, AFadeReachesSilenceIn12Milliseconds) {
    AudioMixer mixer(rate);
    const auto voice = mixer.play(constant(0.5f, 1), 1, 0);
    render(mixer, 480);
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
    EXPECT_FALSE(mixer.isPlaying(voice));
    EXPECT_EQ(mixer.voiceCount(), 1u);
    const auto out = render(mixer, 240);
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
    std::vector<std::int16_t> out(2 * 4800 + 2 * 200);
    mixer.render(out.data(), 5000);
    EXPECT_NEAR(out[2 * 2400], 16384, 4);
    EXPECT_EQ(out[2 * 2400], out[2 * 2400 + 1]);
    EXPECT_EQ(out[2 * 4900], 0);
    EXPECT_FALSE(mixer.isPlaying(voice));
    // An empty clip never becomes a voice.
    mixer.play(std::make_shared<AudioClip>(), 1, 0);
    EXPECT_EQ(mixer.voiceCount(), 0u);
}
