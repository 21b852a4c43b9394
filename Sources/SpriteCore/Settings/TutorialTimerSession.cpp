/*
 * Swaps the user's timer for a demo timer and back, with the saved value both holding the user's
 * timer and marking that a demo runs.
 */
#include "Settings/TutorialTimerSession.hpp"

namespace quillabode {

std::optional<TutorialReturnState> TutorialTimerSession::returnState() const {
    if (!saved_) return std::nullopt;
    return saved_->context;
}

bool TutorialTimerSession::begin(const std::string& characterID, bool wasVisible) {
    if (saved_) return false;
    // The copy must be taken before the next line replaces the shown timer.
    saved_ = Saved{timer, TutorialReturnState{characterID, wasVisible}};
    timer = FocusTimer(timer.settings());
    return true;
}

void TutorialTimerSession::setPersistentTimer(FocusTimer user) { (saved_ ? saved_->timer : timer) = std::move(user); }

void TutorialTimerSession::updateSettings(const TimerSettings& settings) {
    if (saved_) saved_->timer.updateSettings(settings);
    timer.updateSettings(settings);
}

std::optional<TutorialReturnState> TutorialTimerSession::finish() {
    if (!saved_) return std::nullopt;
    timer = std::move(saved_->timer);
    // Copied out before the reset destroys the saved value.
    auto context = saved_->context;
    saved_.reset();
    return context;
}

} // namespace quillabode
