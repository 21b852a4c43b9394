// Sleep, wake, screen lock, session switches, screen changes and the interface-sound switch.
#include "App/AppController.hpp"

#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/QuickActions.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/ManifestCharacterAbility.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

void AppController::willSleep() {
    // Everything here finishes before the system is told it may sleep.
    desktopSizes_->finishArrangement();
    desktopSizes_->finishSizePreview();
    onboarding_->setSuspended(true);
    onboarding_->pausePresentation();
    interfaceAudio_->stop();
    focusLight_->pauseForSleep();
    refreshMenu();
    focusLight_->saveFrame(true);
    vida_->pause();
    vida_->saveFrame(true);
    if (intern_) intern_->pause();
    for (const auto& [id, controller] : manifestRuntimes_) {
        if (auto* ability = controller->ability()) ability->pause();
        controller->pauseTimer();
    }
    // Preferences are written behind; what is pending reaches the disk before the machine sleeps.
    env_.defaults.flush();
}

void AppController::didWake() {
    onboarding_->setSuspended(false);
    const auto tutorial = onboarding_->state();
    if ((tutorial && tutorial->step) || onboarding_->showsInstallPrompt()) onboarding_->showStep();
    // A timer that sleep paused stays paused until the user resumes it; the tick catches up the rest.
    focusLight_->tick();
    screenChanged();
    for (const auto& [id, controller] : manifestRuntimes_)
        if (controller->shown())
            if (auto* ability = controller->ability()) ability->resumeMonitoring();
}

void AppController::pauseVidaForLock() { vida_->pause(); }

void AppController::screenChanged() {
    desktopSizes_->finishArrangement();
    desktopSizes_->finishSizePreview();
    // Every character's quick actions close: each may now stand on another screen.
    for (const auto& entry : env_.characters.allCases())
        as(entry.id, [this] { quickActions_->dismiss(); });
    vida_->clampFrame();
    if (vida_->cueVisible()) vida_->anchorCue();
    vida_->saveFrame(true);
    for (const auto& [id, controller] : manifestRuntimes_)
        controller->clampFrame();
    focusLight_->clampFrame();
    desktopSizes_->recordDesktopAnchor();
    focusLight_->saveFrame(true);
}

void AppController::toggleInterfaceSounds() {
    const bool enabled = !interfaceAudio_->enabled();
    interfaceAudio_->setEnabled(enabled);
    env_.defaults.setBool(std::string(InterfaceAudio::enabledKey), enabled);
    if (enabled) {
        refreshSoundSettings();
        refreshMenu();
        playInterfaceSound(InterfaceSoundCue::open, false);
        return;
    }
    interfaceAudio_->stop();
    refreshSoundSettings();
    refreshMenu();
}

} // namespace quillabode
