/*
 * Runs the move offer as a small state machine in which each transition checks the current phase
 * and returns false, changing nothing, when it does not apply. A failed move can only be
 * dismissed, not tried again.
 */
#include "Settings/InstallPromptState.hpp"

namespace quillabode {

std::string InstallPromptState::text() const {
    if (phase_ == Phase::failure) return failure_;
    return "I live in Applications. Move me there?";
}

bool InstallPromptState::move() {
    if (phase_ != Phase::asking) return false;
    phase_ = Phase::moving;
    return true;
}

bool InstallPromptState::failed(std::string reason) {
    if (phase_ != Phase::moving) return false;
    phase_ = Phase::failure;
    failure_ = reason.empty() ? std::string(defaultFailure) : std::move(reason);
    return true;
}

bool InstallPromptState::carryOn() {
    if (phase_ != Phase::asking && phase_ != Phase::failure) return false;
    phase_ = Phase::finished;
    return true;
}

} // namespace quillabode
