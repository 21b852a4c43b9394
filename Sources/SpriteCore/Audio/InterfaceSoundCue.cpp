/*
 * Fixed tables and small rules for the interface cues: their names, their sound files, which are
 * muted alongside a breathing guide, and which one fits a change of selection. The functions keep
 * no state. Parsing and the file list both walk allInterfaceSoundCues, so a cue absent from that
 * list is neither recognised nor listed.
 */
#include "Audio/InterfaceSoundCue.hpp"

#include <algorithm>

namespace quillabode {

std::string_view toString(InterfaceSoundCue cue) {
    switch (cue) {
    case InterfaceSoundCue::swap: return "swap";
    case InterfaceSoundCue::start: return "start";
    case InterfaceSoundCue::pause: return "pause";
    case InterfaceSoundCue::end: return "end";
    case InterfaceSoundCue::complete: return "complete";
    case InterfaceSoundCue::vidaComplete: return "vidaComplete";
    case InterfaceSoundCue::reveal: return "reveal";
    case InterfaceSoundCue::hide: return "hide";
    case InterfaceSoundCue::open: return "open";
    case InterfaceSoundCue::close: return "close";
    case InterfaceSoundCue::dodiNeedsYou: return "dodiNeedsYou";
    }
    // Reached only by a value outside the named cases, such as one cast from a number.
    return "swap";
}

// Compares with toString for each cue, so the two directions cannot disagree. The match is exact,
// including case; other text gives nullopt.
std::optional<InterfaceSoundCue> interfaceSoundCueFromString(std::string_view raw) {
    for (InterfaceSoundCue cue : allInterfaceSoundCues)
        if (toString(cue) == raw) return cue;
    return std::nullopt;
}

// Eleven cues share eight files: start and reveal use one, and end, hide and close another.
// InterfaceAudio keys its players by this name, so those cues share a player too.
std::string_view resourceName(InterfaceSoundCue cue) {
    switch (cue) {
    case InterfaceSoundCue::swap: return "interface-swap";
    case InterfaceSoundCue::start: return "interface-rise";
    case InterfaceSoundCue::pause: return "interface-pause";
    case InterfaceSoundCue::end: return "interface-close";
    case InterfaceSoundCue::complete: return "interface-complete";
    case InterfaceSoundCue::vidaComplete: return "vida-complete";
    case InterfaceSoundCue::reveal: return "interface-rise";
    case InterfaceSoundCue::hide: return "interface-close";
    case InterfaceSoundCue::open: return "interface-open";
    case InterfaceSoundCue::close: return "interface-close";
    case InterfaceSoundCue::dodiNeedsYou: return "dodi-needs-you";
    }
    return "interface-swap";
}

std::vector<std::string_view> interfaceSoundResourceNames() {
    std::vector<std::string_view> names;
    for (InterfaceSoundCue cue : allInterfaceSoundCues) {
        const std::string_view name = resourceName(cue);
        // Keeps the first appearance of each name, so the order follows the cue list.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

bool mutedWithBreathingGuide(InterfaceSoundCue cue) {
    switch (cue) {
    case InterfaceSoundCue::start:
    case InterfaceSoundCue::pause:
    case InterfaceSoundCue::end:
    case InterfaceSoundCue::complete:
    case InterfaceSoundCue::vidaComplete:
    case InterfaceSoundCue::open:
    case InterfaceSoundCue::close: return true;
    case InterfaceSoundCue::swap:
    case InterfaceSoundCue::reveal:
    case InterfaceSoundCue::hide:
    case InterfaceSoundCue::dodiNeedsYou: return false;
    }
    return false;
}

// The order of the tests decides: going from "a" to "b" while hidden gives swap, not reveal. The
// same id gives reveal if it was hidden and nothing if it was visible, and without a previous id
// there is no sound.
std::optional<InterfaceSoundCue> interfaceSoundSelection(const std::optional<std::string>& previousID,
                                                         std::string_view nextID, bool wasVisible) {
    if (!previousID) return std::nullopt;
    if (*previousID != nextID) return InterfaceSoundCue::swap;
    if (!wasVisible) return InterfaceSoundCue::reveal;
    return std::nullopt;
}

} // namespace quillabode
