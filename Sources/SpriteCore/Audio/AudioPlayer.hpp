#pragma once

#include "Audio/AudioMixer.hpp"

#include <memory>

namespace quillabode {

/// One prepared sound on a mixer, played from its beginning on each play(); at most one voice at a
/// time. Volume and pan are kept between plays and apply to the sound that is playing.
class AudioPlayer {
public:
    /// The clip is resampled to the mixer's rate here, once.
    AudioPlayer(AudioMixer& mixer, const AudioClip& clip);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    /// Starts from the beginning at volume() and pan(); a sound of this player that still plays is cut.
    void play();
    /// Silences the sound; the next play starts from the beginning again.
    void stop();
    bool isPlaying() const;

    /// 0 … 1. With a fade time, a playing sound moves there in a straight ramp.
    void setVolume(double volume, double fadeSeconds = 0);
    double volume() const { return volume_; }
    /// The gain the sound has at this moment, part-way through a fade; 0 when not playing.
    double currentGain() const;
    /// -1 (left) … 1 (right).
    void setPan(double pan);
    double pan() const { return pan_; }

    double duration() const { return clip_->duration(); }

private:
    AudioMixer& mixer_;
    std::shared_ptr<const AudioClip> clip_;
    AudioMixer::VoiceID voice_ = 0;
    double volume_ = 1;
    double pan_ = 0;
};

} // namespace quillabode
