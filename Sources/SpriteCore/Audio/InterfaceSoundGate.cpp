/*
 * Decides whether an interface sound may play at a given moment by comparing that moment with the
 * one stored at the last permit.
 */
#include "Audio/InterfaceSoundGate.hpp"

#include <cmath>

namespace quillabode {

bool InterfaceSoundGate::permits(InterfaceSoundCue cue, bool enabled, bool guidanceActive, bool characterMuted,
                                 double at) {
    if (!enabled || characterMuted || guidanceActive || !std::isfinite(at)) return false;
    // 50 ms after a permit a cue is refused; 100 ms after, it passes.
    if (cue != InterfaceSoundCue::vidaComplete && lastPlayed && *lastPlayed <= at && at - *lastPlayed < debounceSeconds)
        return false;
    lastPlayed = at;
    return true;
}

} // namespace quillabode
