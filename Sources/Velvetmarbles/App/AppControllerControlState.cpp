// The remote configuration's switches and the notices they bring: a switched-off character keeps its
// place as a resting picture, and its notice shows beside it when nothing else is in the way.
#include "App/AppController.hpp"

#include "App/CharacterAbility.hpp"
#include "App/DesktopSizes.hpp"
#include "App/QuickActions.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/BubblePlacement.hpp"
#include "Characters/Companion.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/DialoguePalette.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/PanelWindow.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/AppUpdater.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

namespace {

/// The notice bubble's pointer aims this far below the character's face line.
constexpr double bubblePointerOffset = 116;
constexpr double bubbleGap = 8;

} // namespace

void AppController::applyControlState() {
    desktopSizes_->finishArrangement();
    if (!host_) return;
    if (host_->onScreen().isEmpty()) {
        const bool wasVisible = host_->isVisible();
        select(CharacterID::focusLight);
        if (!wasVisible) host_->setVisible(false);
    }
    const auto& config = control_->config();
    for (const auto& [id, runtime] : controlledRuntimes_) {
        const bool enabled = config.isEnabled(id);
        // A character about to rest (or wake) closes its quick actions first.
        if (host_->onScreen().contains(id) && runtime->paused() == enabled && env_.characters.contains(id))
            as(id, [&] { quickActions_->dismiss(); });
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
    scheduleLaunchMoment();
    if (launchMoment_->isVisible() || presentingControlNotice_ || !controlReady_) return;
    if (!host_ || !host_->isVisible() || env_.application.isHidden()) return;
    if (const auto state = onboarding_->state(); state && state->step) return;
    if (onboarding_->showsInstallPrompt() || !trackingMenus_.empty()) return;
    const std::string id = active();
    if (const auto* panel = quickActions_->panelIfMade(id); panel && panel->isVisible()) return;
    if (abilityPanelOpen(manifestRuntimes_, id)) return;
    // A breathing session is never interrupted.
    if (id == CharacterID::breathingGuide && vida_->soundState().sessionRunning) return;
    if (library_ && library_->isVisible()) return;
    const auto notice = controlNotice();
    if (!notice) {
        // News: one item a run, never beside a launch announcement of the same run.
        if (hasShownLaunchNews_ || launchHistory_.hasShownThisRun() || hasPendingLaunchMoment() ||
            controlBubble_->isVisible())
            return;
        const auto item = newsHistory_.next(control_->config(), id, appVersion(), true);
        if (!item) return;
        showControlBubble(item->text, false, true);
        newsHistory_.markShown(item->id);
        hasShownLaunchNews_ = true;
        return;
    }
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
    quickActions_->dismiss();
    lastControlNotice_ = notice;
    dismissedControlNotice_.reset();
    showControlBubble(*notice, control_->config().requiresUpdate(appVersion()), false);
    presentingControlNotice_ = false;
}

void AppController::showControlBubble(const std::string& text, bool requiresUpdate, bool transient) {
    const std::string id = active();
    controlBubble_->usePalette(id == CharacterID::breathingGuide   ? DialoguePalette::vida
                               : id == CharacterID::personalIntern ? DialoguePalette::intern
                                                                   : DialoguePalette::zozed);
    controlBubble_->show(text, requiresUpdate, transient);
    anchorControlBubble();
}

void AppController::checkForUpdatesFromMenu() {
    updater_->checkForUpdates(weakly([](AppController& self, AppUpdater::CheckResult result) {
        self.showUpdateFailure(AppUpdater::failureText(result));
    }));
}

void AppController::showUpdateFailure(const std::optional<std::string>& failure) {
    if (!failure || !host_ || !host_->isVisible() || env_.application.isHidden()) return;
    quickActions_->dismiss();
    controlBubble_->show(*failure, false, true);
    anchorControlBubble();
}

void AppController::anchorControlBubble() {
    PanelWindow& panel = controlBubble_->panel();
    if (!panel.isVisible()) return;
    if (!host_ || !host_->isVisible() || env_.application.isHidden()) {
        controlBubble_->hide();
        return;
    }
    const std::string id = active();
    const auto place = geometry(id);
    const Rect artwork(place.frame.minX() + place.artwork.minX(), place.frame.minY() + place.artwork.minY(),
                       place.artwork.width(), place.artwork.height());
    const double faceY = place.frame.minY() + place.faceY;
    const Rect visible = visibleFrame(place.frame);
    const auto obstacles = quickActions_->attachmentObstacles(id);
    const Rect current = panel.frame();
    const auto placement = BubblePlacement::resolve(artwork, faceY, visible, current.size, bubblePointerOffset,
                                                    current.width(), bubbleGap, obstacles);
    if (!placement.canPresent) {
        panel.orderOut();
        return;
    }
    controlBubble_->setPointer(placement.pointerOnLeft, placement.pointerY);
    if (placement.frame != current) panel.setFrame(placement.frame);
}

Rect AppController::artworkOnScreen(const std::string& characterID) const {
    const auto place = geometry(characterID);
    return Rect(place.frame.minX() + place.artwork.minX(), place.frame.minY() + place.artwork.minY(),
                place.artwork.width(), place.artwork.height());
}

void AppController::wireRestingPlaceholder(const std::string& characterID, ControlledRuntime& wrapper) {
    const std::string id = characterID;
    wrapper.menu = weakly([id](AppController& self, Point location) { self.popUpMenu(id, location); });
    wrapper.onMoved = weakly([id](AppController& self, Point offset) {
        const auto place = self.geometry(id);
        const Point anchor = DesktopLayout::anchor(place.frame, place.artwork);
        self.place(id, Point{anchor.x + offset.x, anchor.y + offset.y});
        self.moved(id);
        self.anchorControlBubble();
    });
    wrapper.onResize = weakly([id](AppController& self, double change) {
        self.focus(id);
        self.as(id, [&] {
            const double height = self.desktopSizes_->desktopHeight().value_or(self.geometry(id).artwork.height());
            self.desktopSizes_->setDesktopHeight(height + change);
        });
    });
}

} // namespace quillabode
