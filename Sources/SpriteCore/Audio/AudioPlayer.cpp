/*
 * Keeps one clip ready and remembers the id of the voice last started from it, with 0 for none, as
 * the mixer numbers voices from 1. Volume and pan are stored here and passed on to a live voice.
 */
#include "Audio/AudioPlayer.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

AudioPlayer::AudioPlayer(AudioMixer& mixer, const AudioClip& clip)
    : mixer_(mixer), clip_(std::make_shared<const AudioClip>(clip.resampled(mixer.sampleRate()))) {}

AudioPlayer::~AudioPlayer() { stop(); }

void AudioPlayer::play() {
    // The old voice is released, not erased, so its short tail overlaps the new start.
    stop();
    voice_ = mixer_.play(clip_, volume_, pan_);
}

void AudioPlayer::stop() {
    if (voice_ != 0) mixer_.stop(voice_);
    voice_ = 0;
}

bool AudioPlayer::isPlaying() const { return voice_ != 0 && mixer_.isPlaying(voice_); }

double AudioPlayer::currentGain() const { return voice_ != 0 ? mixer_.gain(voice_) : 0.0; }

void AudioPlayer::setVolume(double volume, double fadeSeconds) {
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    if (voice_ != 0) mixer_.setGain(voice_, volume_, fadeSeconds);
}

void AudioPlayer::setPan(double pan) {
    pan_ = std::isfinite(pan) ? std::clamp(pan, -1.0, 1.0) : 0.0;
    if (voice_ != 0) mixer_.setPan(voice_, pan_);
}

} // namespace quillabode
