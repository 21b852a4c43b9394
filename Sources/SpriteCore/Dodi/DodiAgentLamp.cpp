/*
 * Turns a session's phase into the name of a lamp pose; without a phase there is no lamp, and the
 * waiting phase blinks unless motion is reduced.
 */
#include "Dodi/DodiAgentLamp.hpp"

#include <cmath>

namespace quillabode::DodiAgentLamp {

std::optional<std::string> pose(std::optional<DodiAgentPhase> phase, double time, bool reduceMotion) {
    if (!phase) return std::nullopt;
    switch (*phase) {
    case DodiAgentPhase::working: return "lamp-amber";
    case DodiAgentPhase::done: return "lamp-green";
    case DodiAgentPhase::needsYou:
        if (reduceMotion || !std::isfinite(time)) return "lamp-red";
        // At 10.3 seconds the remainder is 0.3, so the lamp is dim; at 10.6 it is 0.1, so it is
        // bright.
        return std::fmod(time, 0.5) >= 0.25 ? "lamp-red-dim" : "lamp-red";
    }
    return std::nullopt;
}

} // namespace quillabode::DodiAgentLamp
