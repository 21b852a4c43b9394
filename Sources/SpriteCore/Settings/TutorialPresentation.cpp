/*
 * Picks the number of seconds the focus light shows from the tutorial step and the timer's status.
 */
#include "Settings/TutorialPresentation.hpp"

#include <algorithm>

namespace quillabode {

double TutorialPresentation::displayedSeconds(std::optional<TutorialStep> step, const FocusTimer& timer, Date at) {
    const bool early = step == TutorialStep::arrival || step == TutorialStep::click;
    if (early && (timer.status() == TimerStatus::idle || timer.status() == TimerStatus::completed))
        return timer.settings().duration(TimerPhase::focus);
    if (timer.status() == TimerStatus::running && timer.deadline())
        return std::min(std::max(*timer.deadline() - at, 0.0), timer.phaseDuration());
    return std::max(timer.remainingSeconds(), 0.0);
}

} // namespace quillabode
