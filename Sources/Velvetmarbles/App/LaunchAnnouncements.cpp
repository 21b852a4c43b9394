// Launch announcements: one a run, when the configuration holds a launch for an installed character and
// nothing else has the user's attention; its buttons follow the collection while it is open.
#include "App/AppController.hpp"

#include "App/CharacterAbility.hpp"
#include "App/QuickActions.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Foundation/Clock.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/ReduceMotion.hpp"
#include "Platform/Workspace.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

namespace {

/// Characters that are never announced, whatever the configuration lists.
const std::set<std::string> neverAnnounced{"zavo", CharacterID::personalIntern};

} // namespace

std::set<std::string> AppController::installedCharacters() const {
    std::set<std::string> ids;
    for (const auto& [id, runtime] : controlledRuntimes_)
        ids.insert(id);
    return ids;
}

bool AppController::canBringOut(const std::string& characterID) const {
    return host_ && (host_->onScreen().contains(characterID) || !host_->onScreen().isFull());
}

bool AppController::launchSessionPanelOpen() const {
    if (quickActions_->anyVisible()) return true;
    if (intern_ && intern_->controlsAreVisible()) return true;
    for (const auto& [id, runtime] : manifestRuntimes_)
        if (abilityPanelOpen(manifestRuntimes_, id)) return true;
    return host_ && host_->onScreen().contains(CharacterID::breathingGuide) && vida_->soundState().sessionRunning;
}

bool AppController::hasPendingLaunchMoment() const {
    const auto& config = control_->config();
    if (config.launches.empty()) return false;
    // The delay, the tutorial and open panels only decide when; news waits for the launch meanwhile.
    return launchHistory_
        .next(config, installedCharacters(), neverAnnounced, appVersion(), LaunchHistory::delay, false, false)
        .has_value();
}

void AppController::scheduleLaunchMoment() {
    if (!controlReady_ || launchHistory_.hasShownThisRun() || hasShownLaunchNews_ || !hasPendingLaunchMoment()) {
        launchMomentTimer_.cancel();
        return;
    }
    if (!launchMomentTimer_.isActive())
        launchMomentTimer_ =
            env_.scheduler.every(1.0, weakly([](AppController& self) { self.scheduleLaunchMoment(); }));
    if (!host_ || !host_->isVisible() || env_.application.isHidden() || !trackingMenus_.empty()) return;
    if ((library_ && library_->isVisible()) || controlBubble_->isVisible() || controlNotice()) return;

    const auto state = onboarding_->state();
    const bool onboarding = (state && state->step) || onboarding_->showsInstallPrompt();
    const auto& config = control_->config();
    const auto launch = launchHistory_.next(config, installedCharacters(), neverAnnounced, appVersion(),
                                            env_.clock.uptime() - launchedAt_, onboarding, launchSessionPanelOpen());
    if (!launch) return;
    const auto character = env_.characters.find(launch->character);
    if (!character) return;
    const auto page = launch->pageURL();
    if (!page) return;

    launchMomentCharacter_ = launch->character;
    const std::string id = launch->character;
    const std::string url = *page;
    launchMoment_->onPage = weakly([url](AppController& self) {
        // The opener answers later; a desktop with nothing to open the page is told so in the announcement.
        self.env_.workspace.openURL(url, self.weakly([](AppController& alive, bool opened) {
            if (!opened) alive.launchMoment_->showNote("No web browser could open the page.");
        }));
    });
    launchMoment_->onPrimary = weakly([id](AppController& self) {
        if (!self.control_->config().isEnabled(id)) return false;
        if (self.host_ && self.host_->onScreen().contains(id)) {
            self.select(id);
            return true;
        }
        return self.bringOut(id);
    });
    auto reduceMotion = weakly([](AppController& self) {
        return self.env_.reduceMotion.isOn() || self.reducedMotion_ || self.vida_->reduceMotion();
    });
    if (!launchMoment_->show(*launch, *character, canBringOut(id), reduceMotion)) return;
    launchHistory_.markShown(launch->id);
    launchMomentTimer_.cancel();
}

void AppController::refreshLaunchMomentActions() {
    if (!launchMoment_->isVisible() || !launchMomentCharacter_) return;
    const auto& config = control_->config();
    if (config.isEnabled(*launchMomentCharacter_) && !config.requiresUpdate(appVersion())) {
        launchMoment_->updateActions(canBringOut(*launchMomentCharacter_));
        return;
    }
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
}

} // namespace quillabode
