/*
 * Turns a list of voices into one interleaved stereo buffer. The play calls append a voice under
 * the lock, and the setters and stops only retarget its ramps or pan. The actual change is heard
 * when a render call takes the same lock and runs mix, which clears the buffer, lets mixVoice add
 * each voice to it, drops the finished voices, then applies the master ramp and clamps. Voice ids
 * are looked up on each call, so an id whose voice has ended is simply not found and the call does
 * nothing.
 */
#include "Audio/AudioMixer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillabode {

namespace {

// The finite test comes first because std::clamp hands a NaN straight back, and one NaN gain would
// spoil the whole summed buffer.
double unitGain(double gain) { return std::isfinite(gain) ? std::clamp(gain, 0.0, 1.0) : 0.0; }

} // namespace

// Starts from the present value, not the old target, so a change in the middle of a ramp does not
// jump. From 1 to 0 over 120 frames the step is -1/120; zero frames sets the value at once and
// avoids the division.
void AudioMixer::Ramp::moveTo(double newTarget, std::size_t frames) {
    target = newTarget;
    if (frames == 0) {
        value = newTarget;
        step = 0;
        remaining = 0;
    } else {
        step = (newTarget - value) / static_cast<double>(frames);
        remaining = frames;
    }
}

// Moves first and then returns, so the first frame of a ramp is already one step along. With
// nothing remaining the value holds.
double AudioMixer::Ramp::next() {
    if (remaining > 0) {
        // The last step lands exactly on the target, whatever rounding did on the way.
        value = --remaining == 0 ? target : value + step;
    }
    return value;
}

// A Ramp begins at 0, so without this jump to 1 the whole mix would be silent until a volume was
// set.
AudioMixer::AudioMixer(int sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 48000) { master_.moveTo(1, 0); }

AudioMixer::PanGains AudioMixer::panGains(double pan) {
    const double p = std::isfinite(pan) ? std::clamp(pan, -1.0, 1.0) : 0.0;
    // Maps -1 … 1 onto 0 … π/2. Pan 0 gives π/4 and gains of 1 and 1; pan 1 gives π/2 and gains of
    // about 0 and 1.414, so a panned side can be louder than the clip itself.
    const double theta = (p + 1) * std::numbers::pi / 4;
    return {std::numbers::sqrt2 * std::cos(theta), std::numbers::sqrt2 * std::sin(theta)};
}

// Rounds to the nearest frame: 0.0025 s at 48000 is 120 frames. Zero, negative and non-finite
// times give 0, which moveTo takes as a jump.
std::size_t AudioMixer::framesFor(double seconds) const {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return static_cast<std::size_t>(std::llround(seconds * sampleRate_));
}

// Call with mutex_ held, and drop the pointer before unlocking: adding or erasing a voice may move
// the vector's elements.
AudioMixer::Voice* AudioMixer::find(VoiceID voice) {
    for (auto& v : voices_)
        if (v.id == voice) return &v;
    return nullptr;
}

const AudioMixer::Voice* AudioMixer::find(VoiceID voice) const {
    for (const auto& v : voices_)
        if (v.id == voice) return &v;
    return nullptr;
}

AudioMixer::VoiceID AudioMixer::play(std::shared_ptr<const AudioClip> clip, double gain, double pan) {
    Start start;
    start.gain = gain;
    start.pan = pan;
    return play(std::move(clip), start);
}

AudioMixer::VoiceID AudioMixer::play(std::shared_ptr<const AudioClip> clip, const Start& start) {
    // Resampling happens before the lock is taken, so a long conversion does not hold up render.
    if (clip && clip->sampleRate != sampleRate_) clip = std::make_shared<const AudioClip>(clip->resampled(sampleRate_));
    std::function<void()> activity;
    VoiceID id = 0;
    {
        std::lock_guard lock(mutex_);
        // The id is used up even when no voice starts. The caller then holds a number that find
        // never matches, so isPlaying is false and gain is 0.
        id = nextVoice_++;
        const std::size_t offset = framesFor(start.offset);
        // An offset at or past the end starts nothing, which also keeps position below the clip
        // length as mixVoice needs. Only mono and stereo layouts can be read there.
        if (clip && clip->frames() > offset && (clip->channels == 1 || clip->channels == 2)) {
            Voice voice;
            voice.id = id;
            voice.clip = std::move(clip);
            voice.position = offset;
            voice.rate = std::isfinite(start.rate) ? std::clamp(start.rate, 0.25, 4.0) : 1.0;
            voice.delay = framesFor(start.delay);
            voice.gain.moveTo(unitGain(start.gain), 0);
            voice.pan = panGains(start.pan);
            voices_.push_back(std::move(voice));
            // Copied under the lock and called after it is released: the mutex is not recursive,
            // so a handler that called back into the mixer would otherwise deadlock.
            activity = activity_;
        }
    }
    if (activity) activity();
    return id;
}

AudioMixer::VoiceID AudioMixer::play(std::shared_ptr<AudioStream> stream, double gain) {
    std::function<void()> activity;
    VoiceID id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextVoice_++;
        if (stream) {
            Voice voice;
            voice.id = id;
            // The clip stays null; mixVoice and mix test the stream pointer first to tell the two
            // kinds of voice apart.
            voice.stream = std::move(stream);
            voice.gain.moveTo(unitGain(gain), 0);
            voice.pan = panGains(0);
            voices_.push_back(std::move(voice));
            activity = activity_;
        }
    }
    if (activity) activity();
    return id;
}

void AudioMixer::stop(VoiceID voice) {
    std::lock_guard lock(mutex_);
    // The released test keeps a second stop from restarting the ramp and stretching the release.
    // The voice stays in the list until mix finds it silent.
    if (Voice* v = find(voice); v != nullptr && !v->released) {
        v->released = true;
        v->gain.moveTo(0, framesFor(releaseSeconds));
    }
}

void AudioMixer::stopAll() {
    std::lock_guard lock(mutex_);
    for (auto& v : voices_) {
        if (v.released) continue;
        v.released = true;
        v.gain.moveTo(0, framesFor(releaseSeconds));
    }
}

bool AudioMixer::isPlaying(VoiceID voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = find(voice);
    return v != nullptr && !v->released;
}

void AudioMixer::setGain(VoiceID voice, double gain, double seconds) {
    std::lock_guard lock(mutex_);
    // A released voice takes no new gain, or it could rise again and miss the silence that lets
    // mix remove it.
    if (Voice* v = find(voice); v != nullptr && !v->released) v->gain.moveTo(unitGain(gain), framesFor(seconds));
}

double AudioMixer::gain(VoiceID voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = find(voice);
    return v != nullptr ? v->gain.value : 0.0;
}

void AudioMixer::setPan(VoiceID voice, double pan) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice)) v->pan = panGains(pan);
}

void AudioMixer::setMasterVolume(double volume, double seconds) {
    std::lock_guard lock(mutex_);
    master_.moveTo(unitGain(volume), framesFor(seconds));
}

double AudioMixer::masterVolume() const {
    std::lock_guard lock(mutex_);
    // Gives the target, so during a fade it differs from what is heard; gain() reports the moving
    // value instead.
    return master_.target;
}

std::size_t AudioMixer::voiceCount() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void AudioMixer::setActivityHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    activity_ = std::move(handler);
}

// Adds to what is already in the buffer, and must run with mutex_ held.
void AudioMixer::mixVoice(Voice& voice, float* stereo, std::size_t frames) {
    if (voice.stream) {
        if (streamScratch_.size() < frames) streamScratch_.resize(frames);
        // The stream's finished handler runs inside this call while the mixer's lock is held, so
        // it must not call back into this mixer.
        const std::size_t count = voice.stream->pull(streamScratch_.data(), frames);
        // While the stream waits for more, the gain ramp still runs over the silence.
        for (std::size_t i = 0; i < frames; ++i) {
            const double s = (i < count ? streamScratch_[i] : 0.0f) * voice.gain.next();
            stereo[2 * i] += static_cast<float>(s * voice.pan.left);
            stereo[2 * i + 1] += static_cast<float>(s * voice.pan.right);
        }
        return;
    }
    // Stopped before it sounded: it never will.
    if (voice.released && voice.delay > 0) {
        // Setting the position to the end makes mix erase the voice in the same pass.
        voice.position = voice.clip->frames();
        return;
    }
    // A delayed voice is silent first; its gain ramp waits with it.
    const std::size_t silent = std::min(frames, voice.delay);
    voice.delay -= silent;
    stereo += silent * 2;
    frames -= silent;
    if (frames == 0) return;
    const AudioClip& clip = *voice.clip;
    const std::size_t length = clip.frames();
    const double panLeft = voice.pan.left;
    const double panRight = voice.pan.right;
    const float* samples = clip.samples.data();
    // At normal speed samples are taken as they are, with no interpolation. The rate is fixed at
    // the start, so such a voice stays on this path.
    if (voice.rate == 1 && voice.fraction == 0) {
        // Cannot wrap below zero: play and mix keep only voices whose position is before the end.
        const std::size_t count = std::min(frames, length - voice.position);
        const float* source = samples + voice.position * static_cast<std::size_t>(clip.channels);
        if (clip.channels == 1) {
            for (std::size_t i = 0; i < count; ++i) {
                const double g = voice.gain.next();
                const double s = source[i] * g;
                stereo[2 * i] += static_cast<float>(s * panLeft);
                stereo[2 * i + 1] += static_cast<float>(s * panRight);
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const double g = voice.gain.next();
                stereo[2 * i] += static_cast<float>(source[2 * i] * g * panLeft);
                stereo[2 * i + 1] += static_cast<float>(source[2 * i + 1] * g * panRight);
            }
        }
        voice.position += count;
        return;
    }
    // Another rate: each output frame reads between two clip frames.
    const auto channels = static_cast<std::size_t>(clip.channels);
    for (std::size_t i = 0; i < frames && voice.position < length; ++i) {
        // The last frame has no successor, so it is blended with itself instead of reading past
        // the samples.
        const std::size_t next = std::min(voice.position + 1, length - 1);
        const double t = voice.fraction;
        const double g = voice.gain.next();
        const double left = samples[voice.position * channels] * (1 - t) + samples[next * channels] * t;
        const double right =
            channels == 2 ? samples[voice.position * 2 + 1] * (1 - t) + samples[next * 2 + 1] * t : left;
        stereo[2 * i] += static_cast<float>(left * g * panLeft);
        stereo[2 * i + 1] += static_cast<float>(right * g * panRight);
        // At rate 1.5 the read point goes 0, 1.5, 3: the whole part moves position and the rest
        // stays in fraction, which carries over to the next buffer.
        const double advanced = voice.fraction + voice.rate;
        const double whole = std::floor(advanced);
        voice.position += static_cast<std::size_t>(whole);
        voice.fraction = advanced - whole;
    }
}

void AudioMixer::mix(float* stereo, std::size_t frames) {
    std::fill(stereo, stereo + frames * 2, 0.0f);
    for (auto& voice : voices_)
        mixVoice(voice, stereo, frames);
    // A voice ends at the end of its clip, or once a stop has ramped it to silence.
    std::erase_if(voices_, [](const Voice& v) {
        const bool ended = v.stream ? v.stream->isDrained() : v.position >= v.clip->frames();
        // Testing for exactly 0 works because a ramp ends on its target. A voice merely turned
        // down to 0 is not released, so it plays on unheard.
        return ended || (v.released && v.gain.remaining == 0 && v.gain.value == 0);
    });
    // Clamping waits until all voices are summed and the master gain is applied, so a loud sum
    // that the master brings back into range is not cut. The ramp advances even with no voices.
    for (std::size_t i = 0; i < frames; ++i) {
        const double m = master_.next();
        stereo[2 * i] = std::clamp(static_cast<float>(stereo[2 * i] * m), -1.0f, 1.0f);
        stereo[2 * i + 1] = std::clamp(static_cast<float>(stereo[2 * i + 1] * m), -1.0f, 1.0f);
    }
}

void AudioMixer::render(float* stereo, std::size_t frames) {
    std::lock_guard lock(mutex_);
    mix(stereo, frames);
}

void AudioMixer::render(std::int16_t* stereo, std::size_t frames) {
    std::lock_guard lock(mutex_);
    if (scratch_.size() < frames * 2) scratch_.resize(frames * 2);
    mix(scratch_.data(), frames);
    for (std::size_t i = 0; i < frames * 2; ++i)
        stereo[i] = static_cast<std::int16_t>(std::lround(scratch_[i] * 32767.0f));
}

} // namespace quillabode
