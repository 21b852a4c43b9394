#pragma once

#include "Focus/FocusTimer.hpp"
#include "Settings/TutorialState.hpp"

#include <optional>

namespace quillabode {

/// The tutorial's timings and what the focus light shows while it runs.
namespace TutorialPresentation {

inline constexpr double landingDuration = 0.4;
inline constexpr double arrivalDuration = 2.0;
inline constexpr double doneDuration = 2.0;
inline constexpr double doneFadeDuration(bool reduceMotion) { return reduceMotion ? 0.2 : 0.3; }

/// The seconds the light shows: a full focus period before the user has started one (arrival and
/// click with an idle or completed timer), else the time left.
double displayedSeconds(std::optional<TutorialStep> step, const FocusTimer& timer, Date at);

} // namespace TutorialPresentation

} // namespace quillabode
