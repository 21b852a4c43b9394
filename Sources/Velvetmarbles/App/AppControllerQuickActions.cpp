// Quick actions: the click and menu path to a character's panel.
#include "App/AppController.hpp"

#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

void AppController::openQuickActions() {
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
    // A switched-off character answers with its notice.
    if (!control_->config().isEnabled(active())) {
        presentControlNotice();
        return;
    }
    controlBubble_->hide();
    if (onboarding_->send(TutorialEvent::clicked)) return;
    presentQuickActions(true);
}

void AppController::presentQuickActions(bool) {
    // The quick-actions panels come with the dialogue kit.
}

void AppController::dismissQuickActions() {}

void AppController::updateQuickActions() {
    // Re-anchoring and closing the active character's panels come with the quick-actions panels.
}

void AppController::closeQuickActionsFromUser() { dismissQuickActions(); }

} // namespace quillabode
