#pragma once

#include "Audio/InterfaceSoundCue.hpp"
#include "Foundation/Geometry.hpp"

#include <optional>
#include <string>

namespace quillabode {

class InterfaceAudio;

/// What the breathing guide's preferences and session mean for interface sounds.
struct BreathingGuideSoundState {
    /// Its session's status is running.
    bool sessionRunning = false;
    bool muted = false;
    /// Spoken cues on.
    bool voice = false;
    /// Breath sounds on.
    bool breath = false;
    /// 0 … 1.
    double volume = 1;

    /// Its volume, or 0 while muted: how loud its completion chime plays.
    double completionSoundVolume() const { return muted ? 0 : volume; }
    /// It is guiding aloud right now; every interface sound then stays quiet.
    bool guidanceActive() const { return sessionRunning && !muted && (voice || breath) && volume > 0; }

    bool operator==(const BreathingGuideSoundState&) const = default;
};

/// The character on whose behalf a cue plays, with the geometry the controller knows of it.
struct InterfaceSoundActor {
    /// The acting character's id: the acting-character override, else the focused character.
    std::string id;
    /// The desktop anchor of the character's panel frame and art rectangle.
    std::optional<Point> position;
    /// The visible frame of the screen that holds the character's panel.
    std::optional<Rect> screen;

    bool operator==(const InterfaceSoundActor&) const = default;
};

/// Everything InterfaceAudio::play needs for one cue on behalf of one character.
struct InterfaceSoundRequest {
    /// The breathing guide's character id.
    static constexpr std::string_view breathingGuideID = "vida";
    /// How loud the coding-agent meter's call plays next to other cues.
    static constexpr double dodiNeedsYouVolume = 0.65;

    InterfaceSoundCue cue = InterfaceSoundCue::swap;
    std::optional<Point> position;
    std::optional<Rect> screen;
    bool guidanceActive = false;
    bool characterMuted = false;
    double characterVolume = 1;

    /// The request for a cue; nullopt when no character is focused (no host, or no focused id).
    /// `preview` is true only for the settings window's sample.
    static std::optional<InterfaceSoundRequest> make(InterfaceSoundCue cue, bool preview,
                                                     const std::optional<std::string>& focusedID,
                                                     const InterfaceSoundActor& actor,
                                                     const BreathingGuideSoundState& breathingGuide);

    bool operator==(const InterfaceSoundRequest&) const = default;
};

/// The controller's way to play a cue: builds the request and hands it to the audio.
void playInterfaceSound(InterfaceAudio& audio, InterfaceSoundCue cue, bool preview,
                        const std::optional<std::string>& focusedID, const InterfaceSoundActor& actor,
                        const BreathingGuideSoundState& breathingGuide);

} // namespace quillabode
