/*
 * Names the artwork pose for an activity state; only the idle-server pose changes with time, while
 * its reminder runs.
 */
#include "DevWatch/DevWatchPose.hpp"

#include <cmath>

namespace quillabode {

std::string DevWatchPose::name(DevWatchActivityState state, std::optional<double> reminderElapsed, bool reduceMotion) {
    switch (state) {
    case DevWatchActivityState::calm: return "idle";
    case DevWatchActivityState::busy: return "busy";
    case DevWatchActivityState::hog: return "hog";
    case DevWatchActivityState::idleServer: break;
    }
    if (reduceMotion || !reminderElapsed || !std::isfinite(*reminderElapsed) || *reminderElapsed < 0 ||
        *reminderElapsed >= reminderDuration)
        return "idle-server";
    // Steps last 0.3 seconds and odd ones tap: 0.2 is step 0 and plain, 0.4 is step 1 and taps.
    const auto step = static_cast<long>(std::floor(*reminderElapsed / 0.3));
    return step % 2 == 1 ? "idle-server-tap" : "idle-server";
}

} // namespace quillabode
