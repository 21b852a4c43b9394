#include "Audio/AudioMixer.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

using namespace quillabode;

namespace {

std::shared_ptr<const AudioClip> tone(double frequency, int channels) {
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = 48000;
    clip->channels = channels;
    for (int i = 0; i < 48000 * 5; ++i) {
        const auto s = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * frequency * i / 48000));
        for (int c = 0; c < channels; ++c)
            clip->samples.push_back(s);
    }
    return clip;
}

} // namespace

// One 10 ms block of the mix while a cue fades out and the next one fades in: what the audio
// sink asks for every period during a cross-fade.
static void BM_MixerTwoFadingVoices(benchmark::State& state) {
    AudioMixer mixer(48000);
    const auto mono = tone(660, 1);
    const auto stereo = tone(880, 2);
    std::vector<std::int16_t> block(480 * 2);
    AudioMixer::VoiceID a = 0, b = 0;
    int blocks = 0;
    for (auto _ : state) {
        if (blocks % 400 == 0) { // the clips last 5 s; start them again before they end
            mixer.stop(a);
            mixer.stop(b);
            a = mixer.play(mono, 0.8, -0.3);
            b = mixer.play(stereo, 0.0, 0.3);
        }
        // Every block starts new ramps, so the gains move on every frame.
        const bool up = blocks % 2 == 0;
        mixer.setGain(a, up ? 0.2 : 0.8, 0.012);
        mixer.setGain(b, up ? 0.8 : 0.2, 0.012);
        mixer.render(block.data(), 480);
        benchmark::DoNotOptimize(block.data());
        ++blocks;
    }
}
BENCHMARK(BM_MixerTwoFadingVoices)->Unit(benchmark::kMicrosecond);
