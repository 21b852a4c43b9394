// The remote configuration's switches and the notices they bring.
#include "App/AppController.hpp"

#include "Host/CharacterCatalog.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

void AppController::applyControlState() {
    finishArrangement();
    if (!host_) return;
    if (host_->onScreen().isEmpty()) {
        const bool wasVisible = host_->isVisible();
        select("zozed");
        if (!wasVisible) host_->setVisible(false);
    }
    const auto& config = control_->config();
    for (const auto& [id, runtime] : controlledRuntimes_) {
        const bool enabled = config.isEnabled(id);
        if (host_->onScreen().contains(id) && runtime->paused() == enabled && env_.characters.contains(id))
            as(id, [&] { dismissQuickActions(); });
        runtime->setPaused(!enabled);
    }
    controlBubble_->hide();
    lastControlNotice_.reset();
    dismissedControlNotice_.reset();
    persistCollection();
    refreshCollection();
    library().updateInspection();
    scheduleControlNotice();
}

std::optional<std::string> AppController::controlNotice() const {
    const auto& config = control_->config();
    if (auto message = config.pauseMessage(active())) return message;
    if (config.requiresUpdate(appVersion())) return "Please update Quillabode.";
    return std::nullopt;
}

void AppController::scheduleControlNotice() {
    // Launch announcements and news arrive with the signed configuration.
    if (launchMoment_->isVisible() || presentingControlNotice_ || !controlReady_) return;
    if (!host_ || !host_->isVisible() || env_.application.isHidden()) return;
    if (const auto state = onboarding_->state(); state && state->step) return;
    if (onboarding_->showsInstallPrompt() || !trackingMenus_.empty()) return;
    if (library_ && library_->isVisible()) return;
    const auto notice = controlNotice();
    if (!notice) return;
    if (notice != lastControlNotice_) dismissedControlNotice_.reset();
    if (notice == dismissedControlNotice_) return;
    if (controlBubble_->isVisible() && lastControlNotice_ == notice) return;
    presentControlNotice();
}

void AppController::presentControlNotice() {
    if (presentingControlNotice_ || !host_ || !host_->isVisible()) return;
    const auto notice = controlNotice();
    if (!notice) return;
    presentingControlNotice_ = true;
    dismissQuickActions();
    lastControlNotice_ = notice;
    controlBubble_->show(*notice, control_->config().requiresUpdate(appVersion()), false);
    presentingControlNotice_ = false;
}

} // namespace quillabode
