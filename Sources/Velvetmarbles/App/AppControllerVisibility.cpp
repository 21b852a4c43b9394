// Hiding and showing the whole collection at once, from the show/hide shortcut and the menus.
#include "App/AppController.hpp"

#include "App/ControlNotices.hpp"
#include "App/DesktopSizes.hpp"
#include "App/PointerPass.hpp"
#include "App/QuickActions.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Remote/ControlBubble.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

void AppController::toggleVisible() {
    desktopSizes_->finishArrangement();
    quickActions_->dismissAll();
    if (!host_) return;
    const bool wasVisible = host_->isVisible();
    host_->setVisible(!wasVisible);
    // Nothing on screen: nothing to show or hide, and nothing to say so.
    if (host_->isVisible() == wasVisible) return;
    // The tutorial waits at its step while the characters are away.
    onboarding_->setSuspended(wasVisible);
    if (wasVisible) {
        onboarding_->pausePresentation();
    } else if (const auto tutorial = onboarding_->state();
               (tutorial && tutorial->step) || onboarding_->showsInstallPrompt()) {
        onboarding_->showStep();
    }
    pointerPass_->start();
    refreshMenu();
    if (wasVisible) {
        controlBubble_->hide();
    } else {
        notices_->schedule();
    }
    playInterfaceSound(wasVisible ? InterfaceSoundCue::hide : InterfaceSoundCue::reveal, false);
}

} // namespace quillabode
