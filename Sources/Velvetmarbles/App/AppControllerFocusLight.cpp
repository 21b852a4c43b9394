// The focus light's glue: its view, display, timer file, one-second tick and the Focus link.
#include "App/AppController.hpp"

#include "Characters/PixelSpriteView.hpp"
#include "Focus/ZozedFocusMode.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Logger.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

void AppController::configureViews() { spriteView_->setMirrored(mirrored_); }

void AppController::updateDisplay() {
    syncFocusMode(false);
    // The light's badge, its accessibility text and the settings window's timer line come with the
    // focus light's view.
}

void AppController::persist() {
    syncFocusMode(false);
    if (!store_) return;
    // Only the user's own timer is saved, never the tutorial's demonstration timer.
    try {
        store_->save(timerSession_.persistentTimer());
    } catch (const std::exception& error) {
        Log::error(Log::format("Zozed could not save its timer: %@", {error.what()}));
    }
}

void AppController::updateSessionTimer() {
    sessionTimer_.cancel();
    if (timerSession_.timer.status() != TimerStatus::running) return;
    sessionTimer_ = env_.scheduler.every(1.0, weakly([](AppController& self) { self.tick(); }));
}

void AppController::tick() {
    if (!timerSession_.timer.tickForZozed(env_.clock.now())) {
        updateDisplay();
        return;
    }
    persist();
    updateSessionTimer();
    updateDisplay();
    refreshMenu();
}

void AppController::syncFocusMode(bool force) {
    const auto& timer = timerSession_.persistentTimer();
    focusMode_->update(timer.status() == TimerStatus::running && timer.phase() == TimerPhase::focus, force);
}

void AppController::configureTutorial() {
    onboarding_->reduceMotion = weakly([](AppController& self) { return self.reducedMotion_; });
    onboarding_->onStepChanged = weakly([](AppController& self) { self.updateDisplay(); });
    onboarding_->onWillShowDialogue = weakly([](AppController& self) { self.dismissQuickActions(); });
    wireTutorial();
}

void AppController::refreshSoundSettings() {
    // The settings window's sound controls come with the interface sounds.
}

} // namespace quillabode
