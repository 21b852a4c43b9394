#pragma once

#include "Audio/AudioClip.hpp"
#include "Audio/AudioStream.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillabode {

/// Mixes playing clips into one stereo stream. Each voice has a gain that moves in a straight ramp
/// to its target, so fades and volume changes never click, and an equal-power pan. The output
/// pulls with render(); everything else is called by the owner. Both sides may be on different
/// threads: one lock guards the voices, held only for the span of a call.
class AudioMixer {
public:
    using VoiceID = std::uint64_t;

    /// A stopped voice still ramps to silence over this time, so a stop mid-sound does not click.
    static constexpr double releaseSeconds = 0.0025;

    explicit AudioMixer(int sampleRate = 48000);
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    int sampleRate() const { return sampleRate_; }

    /// Starts the clip from its beginning; gain 0 … 1, pan -1 (left) … 1 (right). A clip at another
    /// rate is resampled first (prepare clips at sampleRate() to keep that off the call).
    VoiceID play(std::shared_ptr<const AudioClip> clip, double gain, double pan);

    /// Where and how a voice starts. Counted in frames of the mix, so a delay is exact to the sample
    /// whatever the device's buffer size.
    struct Start {
        double gain = 1;
        double pan = 0;
        /// Seconds into the clip to begin at.
        double offset = 0;
        /// Seconds of silence before the voice sounds.
        double delay = 0;
        /// Playback speed, 0.25 … 4 (1 plays as recorded); read with linear interpolation.
        double rate = 1;
    };
    VoiceID play(std::shared_ptr<const AudioClip> clip, const Start& start);
    /// Plays the stream's buffers one after another (mono, at sampleRate()), silence while it waits for
    /// more; the voice ends once the stream is closed and played through.
    VoiceID play(std::shared_ptr<AudioStream> stream, double gain);
    /// Silences the voice (after the short release); it no longer counts as playing.
    void stop(VoiceID voice);
    void stopAll();
    /// True until the voice reached the end of its clip or was stopped.
    bool isPlaying(VoiceID voice) const;
    /// Moves the gain to the target over the time; 0 seconds jumps at once.
    void setGain(VoiceID voice, double gain, double seconds = 0);
    /// The gain the voice has now, part-way through a ramp; 0 for a voice that is gone.
    double gain(VoiceID voice) const;
    void setPan(VoiceID voice, double pan);
    /// A gain over the whole mix, ramped over the time like a voice's gain.
    void setMasterVolume(double volume, double seconds = 0);
    double masterVolume() const;
    /// Voices still sounding, released ones included.
    std::size_t voiceCount() const;

    /// Called after a voice starts, outside the lock: lets an output that rests while silent wake up.
    void setActivityHandler(std::function<void()> handler);

    /// Writes frames of interleaved stereo: left, right, left, …, each clamped to -1 … 1.
    void render(float* stereo, std::size_t frames);
    void render(std::int16_t* stereo, std::size_t frames);

    /// Equal-power pan, normalised so the centre leaves a sound as it is: the left and right gains
    /// are √2·cos θ and √2·sin θ with θ = (pan + 1)·π/4. Their squares always add up to 2.
    struct PanGains {
        double left = 1;
        double right = 1;
    };
    static PanGains panGains(double pan);

private:
    struct Ramp {
        double value = 0;
        double target = 0;
        double step = 0;
        std::size_t remaining = 0;

        void moveTo(double newTarget, std::size_t frames);
        double next();
    };
    struct Voice {
        VoiceID id = 0;
        std::shared_ptr<const AudioClip> clip;
        std::shared_ptr<AudioStream> stream;
        std::size_t position = 0;
        /// The part of a frame past position, for a voice read at another rate.
        double fraction = 0;
        double rate = 1;
        /// Frames of silence still to come before the voice sounds.
        std::size_t delay = 0;
        Ramp gain;
        PanGains pan;
        bool released = false;
    };

    Voice* find(VoiceID voice);
    const Voice* find(VoiceID voice) const;
    std::size_t framesFor(double seconds) const;
    void mix(float* stereo, std::size_t frames);
    void mixVoice(Voice& voice, float* stereo, std::size_t frames);

    const int sampleRate_;
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    Ramp master_;
    VoiceID nextVoice_ = 1;
    std::function<void()> activity_;
    std::vector<float> scratch_;
    std::vector<float> streamScratch_;
};

} // namespace quillabode
