#pragma once

#include "Audio/AudioClip.hpp"
#include "Audio/AudioMixer.hpp"
#include "Breathing/BreathingPhase.hpp"
#include "Breathing/VidaPreferences.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillabode {

class AudioOutput;

/// Vida's guidance sounds on the mixer: a spoken cue as a phase begins, the breath sound stretched to fill
/// the phase after it, the closing line of a session, and a fade of the breath just before a phase ends.
/// The breath's start is counted in the mixer's frames, so it follows the voice exactly.
class VidaAudio {
public:
    /// The clip names, in the order they are loaded; each is the resource "vida-<name>.mp3".
    static const std::vector<std::string>& clipNames();
    /// Decodes the clips found under `resources`; a missing or undecodable one is left out.
    static std::map<std::string, AudioClip> loadClips(const std::filesystem::path& resources);

    /// `silent`: the launch arguments asked for no sound at all.
    VidaAudio(AudioOutput& output, std::map<std::string, AudioClip> clips, bool silent);
    VidaAudio(const VidaAudio&) = delete;
    VidaAudio& operator=(const VidaAudio&) = delete;

    /// Stops every clip; the next play starts afresh.
    void stop();
    /// Stops what the preferences no longer allow and sets every clip's volume.
    void apply(const VidaPreferences& preferences);
    /// Starts the sounds of a phase, from where `progress` (0 … 1 of `duration` seconds) has reached.
    void phase(BreathingPhase phase, double duration, double progress, const VidaPreferences& preferences);
    /// Fades a playing breath out over what is left of the phase, once per phase.
    void fadeNearBoundary(double remaining);
    /// Plays the closing line; its length in seconds, or 0 when nothing started.
    double finish(const VidaPreferences& preferences);

    bool silent() const { return silent_; }
    bool fading() const { return fading_; }
    bool hasClip(const std::string& name) const { return players_.contains(name); }
    /// 0 for a clip that is not loaded.
    double duration(const std::string& name) const;
    bool isPlaying(const std::string& name) const;
    /// The volume the clip plays at, 0 … 1.
    double volume(const std::string& name) const;

private:
    struct Player {
        std::shared_ptr<const AudioClip> clip;
        bool breath = false;
        double volume = 1;
        AudioMixer::VoiceID voice = 0;
    };
    Player* find(const std::string& name);
    void stop(Player& player);

    AudioMixer& mixer_;
    std::map<std::string, Player> players_;
    bool fading_ = false;
    bool silent_ = false;
};

} // namespace quillabode
