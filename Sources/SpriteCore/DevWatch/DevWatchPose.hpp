#pragma once

#include "DevWatch/DevWatchActivityTracker.hpp"

#include <optional>
#include <string>

namespace quillabode {

/// The character's artwork pose for an activity state.
namespace DevWatchPose {
/// The length of the tapping reminder the idle-server pose plays.
inline constexpr double reminderDuration = 1.2;
/// `reminderElapsed` is the seconds since the idle-server reminder started, none when none runs.
std::string name(DevWatchActivityState state, std::optional<double> reminderElapsed, bool reduceMotion);
} // namespace DevWatchPose

} // namespace quillabode
