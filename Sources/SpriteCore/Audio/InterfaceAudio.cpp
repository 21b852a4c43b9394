/*
 * Plays one interface cue at a time through players that are created on demand and kept by file
 * name. A play request passes the volume, file and gate checks, then either begins at once or
 * fades the current player and schedules the start. The volume heard is the user's volume times
 * the character's. Each new play or stop raises a generation number, which makes an earlier
 * scheduled start void.
 */
#include "Audio/InterfaceAudio.hpp"

#include "Audio/WavDecoder.hpp"
#include "Foundation/Logger.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

InterfaceAudio::InterfaceAudio(SettingsStore& defaults, AudioOutput& output, Scheduler& scheduler, const Clock& clock,
                               const std::vector<std::string>& launchArguments, const std::filesystem::path& resources)
    : defaults_(defaults), output_(output), scheduler_(scheduler), clock_(clock) {
    silent_ = std::find(launchArguments.begin(), launchArguments.end(), muteArgument) != launchArguments.end();
    enabled_ = defaults_.boolean(enabledKey).value_or(true);
    const auto stored = defaults_.number(volumeKey);
    // A stored value that is missing or not finite falls back to the default; one out of range is
    // clamped.
    volume_ = stored && std::isfinite(*stored) ? std::clamp(*stored, 0.0, 1.0) : defaultVolume;

    // The files are read at each cue's first sound, not at start.
    resources_ = resources;
}

AudioPlayer* InterfaceAudio::loaded(std::string_view resourceName) const {
    const auto found = players_.find(resourceName);
    if (found != players_.end()) return found->second.get();
    std::unique_ptr<AudioPlayer> player;
    const std::filesystem::path file = resources_ / (std::string(resourceName) + ".wav");
    std::error_code missing;
    if (std::filesystem::is_regular_file(file, missing)) {
        try {
            player = std::make_unique<AudioPlayer>(output_.mixer(), WavDecoder::load(file));
        } catch (const WavDecodeError& error) {
            // The cue stays silent; say why once, for a broken installation.
            Log::error(Log::format("Interface sound %@ was not loaded: %@", {file.string(), error.what()}));
        }
    }
    // A null player is stored too, and that entry is what stops a failed file from being tried
    // again. Map entries do not move, so the raw pointers held in current_ and in a scheduled
    // start survive later loads.
    return players_.emplace(resourceName, std::move(player)).first->second.get();
}

const AudioPlayer* InterfaceAudio::player(std::string_view resourceName) const { return loaded(resourceName); }

double InterfaceAudio::pan(std::optional<Point> position, std::optional<Rect> screen) {
    if (!position || !screen || !(screen->width() > 0)) return 0;
    // On a screen from 0 to 1000, x = 750 gives 0.3 × 250 ÷ 500 = 0.15. Positions beyond the edge
    // are clamped below.
    const double value = maximumPan * (position->x - screen->midX()) / (screen->width() / 2);
    return std::isfinite(value) ? std::clamp(value, -maximumPan, maximumPan) : 0.0;
}

void InterfaceAudio::play(InterfaceSoundCue cue, std::optional<Point> position, std::optional<Rect> screen,
                          bool guidanceActive, bool characterMuted, double characterVolume) {
    if (!std::isfinite(characterVolume) || !(characterVolume > 0)) return;
    AudioPlayer* next = loaded(resourceName(cue));
    if (next == nullptr) return;
    // The gate is asked last, so a cue without a file or with no character volume never reaches
    // it.
    if (!gate_.permits(cue, enabled_ && volume_ > 0 && !silent_, guidanceActive, characterMuted,
                       clock_.now().secondsSinceReferenceDate))
        return;

    const double nextPan = pan(position, screen);
    const std::uint64_t generation = ++playbackGeneration_;
    pending_.cancel();
    currentCue_ = cue;
    currentCharacterVolume_ = std::min(characterVolume, 1.0);

    if (current_ != nullptr && current_->isPlaying()) {
        AudioPlayer* faded = current_;
        // The fade takes 12 ms and the start comes after 15 ms, leaving about 3 ms of silence.
        // Until then current_ still points to the old player.
        faded->setVolume(0, crossFadeSeconds);
        // The handle is ours: destroying this object cancels the start, so `this` stays valid here.
        pending_ = scheduler_.after(startDelaySeconds, [this, generation, faded, next, nextPan] {
            if (playbackGeneration_ != generation) return;
            faded->stop();
            begin(*next, nextPan);
        });
    } else {
        begin(*next, nextPan);
    }
}

void InterfaceAudio::begin(AudioPlayer& player, double pan) {
    // Checked again because the switch may have been turned off while the start was waiting.
    if (!enabled_ || !(volume_ > 0) || silent_) return;
    // Stopping comes first since the old and new player can be the same one, faded to 0. Volume
    // and pan are then set before play, which starts the voice with the stored values.
    if (current_ != nullptr) current_->stop();
    current_ = &player;
    player.setVolume(volume_ * currentCharacterVolume_);
    player.setPan(pan);
    player.play();
}

void InterfaceAudio::stop() {
    ++playbackGeneration_;
    pending_.cancel();
    // Goes through all the players, not just current_, and skips the null entries of files that
    // did not load.
    for (auto& [name, player] : players_)
        if (player) player->stop();
    current_ = nullptr;
    currentCue_.reset();
    currentCharacterVolume_ = 1;
    gate_.reset();
}

void InterfaceAudio::setVolume(double volume) {
    if (!std::isfinite(volume)) return;
    volume_ = std::clamp(volume, 0.0, 1.0);
    defaults_.setNumber(volumeKey, volume_);
    if (volume_ == 0) {
        stop();
    } else if (current_ != nullptr) {
        current_->setVolume(volume_ * currentCharacterVolume_, volumeFadeSeconds);
    }
}

void InterfaceAudio::setCharacterVolume(double volume, InterfaceSoundCue cue) {
    // Ignored unless this cue was the last one accepted, so a late change for another cue cannot
    // alter the present sound.
    if (!currentCue_ || *currentCue_ != cue || !std::isfinite(volume)) return;
    currentCharacterVolume_ = std::clamp(volume, 0.0, 1.0);
    if (currentCharacterVolume_ == 0) {
        stop();
    } else if (current_ != nullptr) {
        current_->setVolume(currentCharacterVolume_ * volume_, volumeFadeSeconds);
    }
}

} // namespace quillabode
