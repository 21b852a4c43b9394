/*
 * Turns text into mono float samples with a flite voice held from construction to destruction. A
 * missing voice, empty text or failed synthesis gives back an empty clip, not an error.
 */
#include "FliteSynthesizer.hpp"

#include <flite/flite.h>

extern "C" {
cst_voice* register_cmu_us_slt(const char* voxdir);
void unregister_cmu_us_slt(cst_voice* voice);
}

namespace quillabode {

FliteSynthesizer::FliteSynthesizer() {
    // However many synthesizers are made, flite is initialised once per process.
    static std::once_flag started;
    std::call_once(started, [] { flite_init(); });
    voice_ = register_cmu_us_slt(nullptr);
}

FliteSynthesizer::~FliteSynthesizer() {
    if (voice_ != nullptr) unregister_cmu_us_slt(voice_);
}

AudioClip FliteSynthesizer::synthesize(const std::string& text) {
    AudioClip clip;
    if (voice_ == nullptr || text.empty()) return clip;
    // One sentence at a time: a voice keeps state while it speaks.
    const std::lock_guard lock(mutex_);
    cst_wave* wave = flite_text_to_wave(text.c_str(), voice_);
    if (wave == nullptr) return clip;
    if (wave->num_channels >= 1 && wave->sample_rate > 0 && wave->num_samples > 0) {
        clip.sampleRate = wave->sample_rate;
        clip.channels = 1;
        // num_samples counts samples per channel, so with two channels the loop reads indexes 0,
        // 2, 4. Dividing by 32768 turns -32768 into -1.0 and 16384 into 0.5.
        clip.samples.reserve(static_cast<std::size_t>(wave->num_samples));
        // Interleaved channels: the first is the sentence.
        for (int i = 0; i < wave->num_samples; ++i)
            clip.samples.push_back(static_cast<float>(wave->samples[i * wave->num_channels]) / 32768.0f);
    }
    delete_wave(wave);
    return clip;
}

} // namespace quillabode
