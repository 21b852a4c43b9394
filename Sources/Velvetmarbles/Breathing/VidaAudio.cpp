/*
 * Plays a breathing session's sounds through the output's shared mixer. Decoded clips are handed
 * to the constructor, which turns each non-empty one into a player keyed by its name; starting a
 * sound stores the mixer's voice id in that player, and 0 means there is none. Starting a phase or
 * the closing line first stops everything and applies the preferences again, so the gains used are
 * current. The fade flag stays set from a phase's first fade request until the next full stop.
 */
#include "Breathing/VidaAudio.hpp"

#include "Audio/AudioOutput.hpp"
#include "Breathing/BreathAudioPlan.hpp"
#include "Platform/Mp3Decoder.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

// The prefix alone decides whether a clip obeys the breath or the voice preference and which gain
// it gets, so a new breath sound needs a name that begins this way.
bool isBreathClip(const std::string& name) { return name.starts_with("breath"); }

} // namespace

const std::vector<std::string>& VidaAudio::clipNames() {
    static const std::vector<std::string> names{"voice-inhale", "voice-hold",    "voice-exhale",
                                                "voice-rest",   "breath-inhale", "breath-exhale"};
    return names;
}

std::map<std::string, AudioClip> VidaAudio::loadClips(const std::filesystem::path& resources) {
    std::map<std::string, AudioClip> clips;
    for (const auto& name : clipNames()) {
        const std::filesystem::path file = resources / ("vida-" + name + ".mp3");
        // With an error code the check reports a path it cannot read as "not a file" instead of
        // throwing, so one bad entry does not end the loading.
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) continue;
        try {
            clips.emplace(name, Mp3Decoder::load(file));
        } catch (const Mp3DecodeError&) {
            // A clip that cannot be decoded only silences its cue.
        }
    }
    return clips;
}

VidaAudio::VidaAudio(AudioOutput& output, std::map<std::string, AudioClip> clips, bool silent)
    : mixer_(output.mixer()), silent_(silent) {
    for (auto& [name, clip] : clips) {
        // A clip without frames gets no player, so later lookups treat it just like one that was
        // missing.
        if (clip.frames() == 0) continue;
        // Prepared at the mix's rate once, so a phase's sounds start on the tick that enters it.
        auto prepared = clip.sampleRate == mixer_.sampleRate() ? std::move(clip) : clip.resampled(mixer_.sampleRate());
        Player player;
        player.clip = std::make_shared<const AudioClip>(std::move(prepared));
        player.breath = isBreathClip(name);
        players_.emplace(name, std::move(player));
    }
}

VidaAudio::Player* VidaAudio::find(const std::string& name) {
    const auto found = players_.find(name);
    return found == players_.end() ? nullptr : &found->second;
}

void VidaAudio::stop(Player& player) {
    if (player.voice != 0) mixer_.stop(player.voice);
    // Cleared so that later gain changes and queries do not address a voice that was already
    // stopped.
    player.voice = 0;
}

void VidaAudio::stop() {
    for (auto& [name, player] : players_)
        stop(player);
    // Allows the next phase to fade its breath again.
    fading_ = false;
}

void VidaAudio::apply(const VidaPreferences& preferences) {
    // NaN and infinity count as silence, since clamping alone would let NaN through to the mixer;
    // 1.5 becomes 1.
    const double volume = std::isfinite(preferences.volume) ? std::clamp(preferences.volume, 0.0, 1.0) : 0.0;
    for (auto& [name, player] : players_) {
        const bool allowed = (player.breath ? preferences.breath : preferences.voice) && !preferences.muted && !silent_;
        if (!allowed) stop(player);
        // The breath sits below the voice: a volume of 0.5 gives the voice 0.5 and the breath
        // 0.35.
        player.volume = player.breath ? 0.7 * volume : volume;
        if (player.voice != 0) mixer_.setGain(player.voice, player.volume);
    }
}

void VidaAudio::phase(BreathingPhase phase, double duration, double progress, const VidaPreferences& preferences) {
    stop();
    apply(preferences);
    // Written as a negated comparison so that a NaN volume also returns here.
    if (silent_ || preferences.muted || !(preferences.volume > 0)) return;
    std::string voiceName;
    std::string breathName;
    switch (phase) {
    case BreathingPhase::settle:
    case BreathingPhase::sip: return;
    case BreathingPhase::inhale:
        voiceName = "voice-inhale";
        breathName = "breath-inhale";
        break;
    // Both pauses share one cue; the "voice-rest" clip is kept for `finish`.
    case BreathingPhase::hold:
    case BreathingPhase::rest: voiceName = "voice-hold"; break;
    case BreathingPhase::exhale:
        voiceName = "voice-exhale";
        breathName = "breath-exhale";
        break;
    }
    // A clip that was not loaded gives a null player and a length of 0, which is why the plan's
    // answers are checked together with the pointers below.
    Player* voice = find(voiceName);
    Player* breath = breathName.empty() ? nullptr : find(breathName);
    const double voiceLength = voice != nullptr ? voice->clip->duration() : 0;
    const double breathLength = breath != nullptr ? breath->clip->duration() : 0;
    // A cue longer than its phase would run into the next one.
    const bool voiceAllowed = preferences.voice && voiceLength <= duration;
    // The plan takes elapsed seconds, not a fraction: progress 0.25 of a 4 second phase is passed
    // as 1.
    const BreathAudioPlan plan(duration, duration * progress, voiceLength, breathLength, voiceAllowed,
                               preferences.breath);
    if (plan.voiceOffset && voice != nullptr) {
        AudioMixer::Start start;
        start.gain = voice->volume;
        start.offset = *plan.voiceOffset;
        voice->voice = mixer_.play(voice->clip, start);
    }
    if (plan.breathDelay && breath != nullptr) {
        AudioMixer::Start start;
        start.gain = breath->volume;
        start.offset = plan.breathOffset;
        start.delay = *plan.breathDelay;
        start.rate = plan.breathRate;
        breath->voice = mixer_.play(breath->clip, start);
    }
}

void VidaAudio::fadeNearBoundary(double remaining) {
    // Meant to be called repeatedly as the phase runs out; the flag keeps later calls from
    // starting the ramp over. A NaN remainder returns as well.
    if (!(remaining <= 0.2) || fading_) return;
    fading_ = true;
    // With 0.15 seconds left the fade takes 0.15; at 0 or below it still takes 0.01, so the ramp
    // has a positive length.
    const double seconds = std::max(remaining, 0.01);
    for (auto& [name, player] : players_)
        if (player.breath && player.voice != 0 && mixer_.isPlaying(player.voice))
            mixer_.setGain(player.voice, 0, seconds);
}

double VidaAudio::finish(const VidaPreferences& preferences) {
    stop();
    apply(preferences);
    if (silent_ || !preferences.voice || preferences.muted || !(preferences.volume > 0)) return 0;
    Player* rest = find("voice-rest");
    if (rest == nullptr) return 0;
    AudioMixer::Start start;
    start.gain = rest->volume;
    rest->voice = mixer_.play(rest->clip, start);
    // Asks the mixer whether the voice really started, so a caller that waits for the returned
    // length does not wait for silence.
    return mixer_.isPlaying(rest->voice) ? rest->clip->duration() : 0;
}

double VidaAudio::duration(const std::string& name) const {
    const auto found = players_.find(name);
    return found == players_.end() ? 0 : found->second.clip->duration();
}

bool VidaAudio::isPlaying(const std::string& name) const {
    const auto found = players_.find(name);
    // The id stays stored after a clip has run out by itself, so the mixer has the last word.
    return found != players_.end() && found->second.voice != 0 && mixer_.isPlaying(found->second.voice);
}

double VidaAudio::volume(const std::string& name) const {
    const auto found = players_.find(name);
    // The volume last set by `apply`, or the initial 1 before that; a running fade does not change
    // it.
    return found == players_.end() ? 0 : found->second.volume;
}

} // namespace quillabode
