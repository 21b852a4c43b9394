#include "Settings/InstallPromptState.hpp"

namespace quillabode {

const char* InstallPromptState::text() const {
    if (phase_ == Phase::failure) return "Drag me into Applications from the window you opened.";
    return "I live in Applications. Move me there?";
}

bool InstallPromptState::move() {
    if (phase_ != Phase::asking) return false;
    phase_ = Phase::moving;
    return true;
}

bool InstallPromptState::failed() {
    if (phase_ != Phase::moving) return false;
    phase_ = Phase::failure;
    return true;
}

bool InstallPromptState::carryOn() {
    if (phase_ != Phase::asking && phase_ != Phase::failure) return false;
    phase_ = Phase::finished;
    return true;
}

} // namespace quillabode
