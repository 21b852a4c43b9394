// Sleep, wake, screen lock, session switches and screen changes.
#include "App/AppController.hpp"

#include "Audio/InterfaceAudio.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Intern/InternRuntime.hpp"

namespace quillabode {

void AppController::didWake() {
    // A timer that sleep paused stays paused until the user resumes it; the tick catches up the rest.
    tick();
    screenChanged();
}

void AppController::willSleep() {
    finishArrangement();
    finishSizePreview();
    if (timerSession_.timer.status() == TimerStatus::running) zozedPauseReason_ = ZozedPauseReason::asleep;
    interfaceAudio_->stop();
    timerSession_.timer.pause(env_.clock.now());
    persist();
    updateDisplay();
    updateSessionTimer();
    refreshMenu();
    saveFrame(true);
    vida_->pause();
    vida_->saveFrame(true);
    if (intern_) intern_->pause();
    for (const auto& [id, controller] : manifestRuntimes_)
        controller->pauseTimer();
    // Everything written behind reaches the disk before the machine sleeps.
    defaults_.flush();
}

void AppController::pauseVidaForLock() { vida_->pause(); }

void AppController::screenChanged() {
    finishArrangement();
    finishSizePreview();
    dismissQuickActions();
    vida_->clampFrame();
    vida_->saveFrame(false);
    for (const auto& [id, controller] : manifestRuntimes_)
        controller->clampFrame();
    clampFrame();
    saveFrame(false);
}

void AppController::desktopBackingChanged(QWindow*) {
    // Re-laying a character at a new backing scale comes with the desktop sizes.
}

} // namespace quillabode
