// The launch announcement's buttons follow the collection.
#include "App/AppController.hpp"

#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"

namespace quillabode {

void AppController::refreshLaunchMomentActions() {
    if (!launchMoment_->isVisible() || !launchMomentCharacter_) return;
    const auto& config = control_->config();
    if (config.isEnabled(*launchMomentCharacter_) && !config.requiresUpdate(appVersion())) {
        // It can be brought out when it stands on the desktop already or there is room beside the others.
        const bool canBring =
            host_ && (host_->onScreen().contains(*launchMomentCharacter_) || !host_->onScreen().isFull());
        launchMoment_->updateActions(canBring);
        return;
    }
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
}

} // namespace quillabode
