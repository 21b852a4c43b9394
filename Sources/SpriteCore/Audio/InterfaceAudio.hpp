#pragma once

#include "Audio/AudioOutput.hpp"
#include "Audio/AudioPlayer.hpp"
#include "Audio/InterfaceSoundCue.hpp"
#include "Audio/InterfaceSoundGate.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/SettingsStore.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// The interface sounds: one prepared player per sound file, the user's switch and volume, a pan
/// towards the character's side of its screen, and a short cross-fade into each new sound.
/// Main thread only.
class InterfaceAudio {
public:
    static constexpr std::string_view enabledKey = "collection.interfaceSounds";
    static constexpr std::string_view volumeKey = "collection.interfaceSoundVolume";
    /// The launch argument that silences every interface sound (desktop checks use it).
    static constexpr std::string_view muteArgument = "--mute-interface-for-testing";
    static constexpr double defaultVolume = 0.4;
    /// The sound that is playing fades out over this time when a new one starts…
    static constexpr double crossFadeSeconds = 0.012;
    /// …and the new one starts this long after, once the old one is silent.
    static constexpr double startDelaySeconds = 0.015;
    /// Volume changes reach a playing sound in this ramp.
    static constexpr double volumeFadeSeconds = 0.02;
    /// A character at the edge of its screen sounds this far to its side.
    static constexpr double maximumPan = 0.3;

    /// Loads "<name>.wav" from the resources folder at each sound file's first use. A missing or unreadable
    /// file leaves its cues silent. The output and the scheduler must outlive this object.
    InterfaceAudio(SettingsStore& defaults, AudioOutput& output, Scheduler& scheduler, const Clock& clock,
                   const std::vector<std::string>& launchArguments, const std::filesystem::path& resources);
    InterfaceAudio(const InterfaceAudio&) = delete;
    InterfaceAudio& operator=(const InterfaceAudio&) = delete;

    /// Plays the cue for a character standing at the position on a screen with that visible frame
    /// (either may be missing: no pan). Returns at once without any change when the character
    /// volume is not above 0, the cue's file did not load, or the gate refuses.
    void play(InterfaceSoundCue cue, std::optional<Point> position, std::optional<Rect> screen, bool guidanceActive,
              bool characterMuted, double characterVolume);
    /// Silences everything, forgets the current sound and resets the gate.
    void stop();
    /// Clamps to 0 … 1 and stores it; 0 stops everything. A value that is not finite is ignored.
    void setVolume(double volume);
    /// Follows a volume change of the character whose cue is playing, while it is still that cue.
    void setCharacterVolume(double volume, InterfaceSoundCue cue);

    bool enabled() const { return enabled_; }
    /// Only the switch in memory; the controller stores it under enabledKey.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    double volume() const { return volume_; }
    bool silent() const { return silent_; }
    /// Whether a sound device plays what the cues mix.
    bool outputAvailable() const { return output_.isAvailable(); }

    /// 0.3 × (x − midX) ÷ (width ÷ 2), clamped to ±0.3; 0 without both values or on a screen of no width.
    static double pan(std::optional<Point> position, std::optional<Rect> screen);

    std::optional<InterfaceSoundCue> currentCue() const { return currentCue_; }
    double currentCharacterVolume() const { return currentCharacterVolume_; }
    std::uint64_t playbackGeneration() const { return playbackGeneration_; }
    /// A start that waits for the previous sound to fade out.
    bool hasPendingStart() const { return pending_.isActive(); }
    const InterfaceSoundGate& gate() const { return gate_; }
    /// The player of a sound file, loading it now if it was never used; nullptr when the file did not load.
    const AudioPlayer* player(std::string_view resourceName) const;
    /// The player that was started last; nullptr after stop().
    const AudioPlayer* current() const { return current_; }

private:
    void begin(AudioPlayer& player, double pan);
    /// The player of a sound file, read on first use; a file that did not load is not read again.
    AudioPlayer* loaded(std::string_view resourceName) const;

    SettingsStore& defaults_;
    AudioOutput& output_;
    Scheduler& scheduler_;
    const Clock& clock_;
    std::filesystem::path resources_;
    mutable std::map<std::string, std::unique_ptr<AudioPlayer>, std::less<>> players_;
    AudioPlayer* current_ = nullptr;
    std::optional<InterfaceSoundCue> currentCue_;
    double currentCharacterVolume_ = 1;
    Scheduled pending_;
    InterfaceSoundGate gate_;
    std::uint64_t playbackGeneration_ = 0;
    bool silent_ = false;
    bool enabled_ = true;
    double volume_ = defaultVolume;
};

} // namespace quillabode
