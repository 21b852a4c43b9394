// Quitting and reopening.
#include "App/AppController.hpp"

#include "Audio/InterfaceAudio.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Focus/ZozedFocusMode.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Intern/InternRuntime.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

void AppController::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    launchMomentTimer_.cancel();
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
    control_->stop();
    controlBubble_->hide();
    finishArrangement();
    finishSizePreview();
    onboarding_->cleanup();
    dismissQuickActions();
    interfaceAudio_->stop();
    // Hiding the characters pauses and saves the focus light's timer and frame.
    if (host_) host_->shutdown();
    persist();
    focusMode_->releaseForQuit();
    if (launched_) saveFrame(true);
    vida_->pause();
    vida_->saveFrame(true);
    if (intern_) intern_->shutdown();
    for (const auto& [id, controller] : manifestRuntimes_)
        controller->deactivate();
    pointerTimer_.cancel();
    sessionTimer_.cancel();
    // Preferences are written behind; what is pending goes to the file now.
    defaults_.flush();
}

bool AppController::applicationShouldHandleReopen() {
    // Before launching has built the host there is nothing to open.
    if (host_) openLibrary();
    return false;
}

} // namespace quillabode
