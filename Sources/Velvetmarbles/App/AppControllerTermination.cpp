// Quitting and reopening.
#include "App/AppController.hpp"

#include "App/ControlNotices.hpp"
#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/PointerPass.hpp"
#include "App/QuickActions.hpp"
#include "App/ShortcutKeys.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

void AppController::applicationWillTerminate() {
    // The menu's Quit and the quit signals both end here; the steps run once, strictly in this order.
    if (terminated_) return;
    terminated_ = true;

    // Nothing new may come on screen while the rest is saved.
    notices_->stop();
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
    control_->stop();
    controlBubble_->hide();

    // A running arrangement or size preview ends in its final state.
    desktopSizes_->finishArrangement();
    desktopSizes_->finishSizePreview();
    onboarding_->cleanup();

    // The acting character's anchor is kept for the next launch; then every open panel closes silently, and
    // the sounds stop.
    desktopSizes_->recordDesktopAnchor();
    for (const auto& entry : env_.characters.allCases())
        as(entry.id, [this] { quickActions_->dismiss(); });
    interfaceAudio_->stop();

    // Hiding the characters pauses and saves the focus light's timer and frame; the timer is saved once
    // more in case the light was not on the desktop.
    if (host_) host_->shutdown();
    focusLight_->persist();

    // Do Not Disturb that we turned on goes off before the process ends; this may wait for the link's
    // command, at most its whole budget.
    focusLight_->releaseFocusModeForQuit();

    // Before launch the panels stand at no place of the user's; nothing to save then.
    if (launched_) focusLight_->saveFrame(true);
    vida_->pause();
    if (launched_) vida_->saveFrame(true);
    if (intern_) intern_->shutdown();
    for (const auto& [id, controller] : manifestRuntimes_)
        controller->deactivate();

    // The pointer monitors go with the pointer check's timer.
    shortcutKeys_->release();
    pointerPass_->stop();
    focusLight_->stopTicking();

    // Preferences are written behind; what is pending goes to the file now.
    env_.defaults.flush();
}

bool AppController::applicationShouldHandleReopen() {
    // Before launching has built the host there is nothing to open.
    if (host_) openLibrary();
    return false;
}

} // namespace quillabode
