#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// The named interface sounds. Raw values equal the case names.
enum class InterfaceSoundCue {
    swap,
    start,
    pause,
    end,
    complete,
    vidaComplete,
    reveal,
    hide,
    open,
    close,
    dodiNeedsYou
};

/// Every cue, in order.
inline constexpr std::array<InterfaceSoundCue, 11> allInterfaceSoundCues{
    InterfaceSoundCue::swap,   InterfaceSoundCue::start,       InterfaceSoundCue::pause,
    InterfaceSoundCue::end,    InterfaceSoundCue::complete,    InterfaceSoundCue::vidaComplete,
    InterfaceSoundCue::reveal, InterfaceSoundCue::hide,        InterfaceSoundCue::open,
    InterfaceSoundCue::close,  InterfaceSoundCue::dodiNeedsYou};

std::string_view toString(InterfaceSoundCue cue);
/// nullopt for a text that names no cue.
std::optional<InterfaceSoundCue> interfaceSoundCueFromString(std::string_view raw);

/// The sound file's name without its ".wav" extension; several cues share one file.
std::string_view resourceName(InterfaceSoundCue cue);
/// The distinct sound files of all cues, in order of first use (eight of them).
std::vector<std::string_view> interfaceSoundResourceNames();
/// Whether the cue stays quiet while the breathing guide acts and is muted.
bool mutedWithBreathingGuide(InterfaceSoundCue cue);

/// The cue for a change of the focused character: nothing without a previous character, `swap`
/// when the character changes, `reveal` when the same one comes back from hidden, else nothing.
std::optional<InterfaceSoundCue> interfaceSoundSelection(const std::optional<std::string>& previousID,
                                                         std::string_view nextID, bool wasVisible);

} // namespace quillabode
