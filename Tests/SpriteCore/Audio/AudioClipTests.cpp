/*
 * Checks that AudioClip::resampled keeps a sound's level, length and channel order when the sample
 * rate changes. Each test builds a clip in memory, converts it and compares the result with the
 * exact wave, an RMS level or the source itself. Samples are interleaved, so one frame holds one
 * sample per channel.
 */
#include "Audio/AudioClip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace quillabode;

namespace {

// Writes the same sample to every channel of a frame. The peak is 0.5, and a fractional frame
// count is cut down; 0.2 s at 44100 gives 8820 frames.
AudioClip sine(int rate, double frequency, double seconds, int channels = 1) {
    AudioClip clip;
    clip.sampleRate = rate;
    clip.channels = channels;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            clip.samples.push_back(
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate)));
    return clip;
}

// Takes sample indices, which equal frame numbers only in a mono clip. `to` must be above `from`,
// as an empty range divides zero by zero.
double rms(const AudioClip& clip, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += clip.samples[i] * clip.samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

} // namespace

TEST(AudioClip, UpsamplingKeepsATonesShapeAndLength) {
    const AudioClip source = sine(44100, 1000, 0.2);
    const AudioClip result = source.resampled(48000);
    EXPECT_EQ(result.sampleRate, 48000);
    // 8820 source frames times 48000 / 44100 make 9600.
    EXPECT_EQ(result.frames(), 9600u);
    EXPECT_NEAR(result.duration(), source.duration(), 1e-4);
    // Away from the edges (where the filter sees silence beyond the clip) it is the same sine.
    double worst = 0;
    std::size_t i = 0;
    for (const float sample : result.samples) {
        const double expected = 0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 48000);
        if (i >= 200 && i + 200 < result.samples.size()) worst = std::max(worst, std::abs(sample - expected));
        ++i;
    }
    EXPECT_LT(worst, 0.002);
}

TEST(AudioClip, DownsamplingRemovesTonesAboveTheNewNyquist) {
    // 30 kHz cannot exist at 48 kHz; naive decimation would fold it down to an audible 18 kHz.
    const AudioClip high = sine(96000, 30000, 0.1).resampled(48000);
    EXPECT_EQ(high.frames(), 4800u);
    EXPECT_LT(rms(high, 100, 4700), 0.005);
    // A tone well inside the band survives at its level (0.5 / √2).
    const AudioClip low = sine(96000, 2000, 0.1).resampled(48000);
    EXPECT_NEAR(rms(low, 100, 4700), 0.5 / std::numbers::sqrt2, 0.005);
}

TEST(AudioClip, StereoChannelsStaySeparate) {
    AudioClip clip;
    clip.sampleRate = 32000;
    clip.channels = 2;
    for (int i = 0; i < 3200; ++i) {
        // Unequal levels of opposite sign expose swapped or blended channels. Frame 2400, read
        // below, is the middle of 4800, far from the edges.
        clip.samples.push_back(0.25f);
        clip.samples.push_back(-0.5f);
    }
    const AudioClip result = clip.resampled(48000);
    ASSERT_EQ(result.frames(), 4800u);
    EXPECT_NEAR(result.samples[2 * 2400], 0.25, 1e-3);
    EXPECT_NEAR(result.samples[2 * 2400 + 1], -0.5, 1e-3);
}

TEST(AudioClip, SameRateCopiesAndABadRateGivesNothing) {
    const AudioClip source = sine(48000, 440, 0.01);
    EXPECT_EQ(source.resampled(48000), source);
    EXPECT_TRUE(source.resampled(0).samples.empty());
    EXPECT_TRUE(source.resampled(-44100).samples.empty());
}
