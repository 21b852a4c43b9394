// The tutorial's hooks: during the tutorial only the focus light stands on the desktop with a
// demonstration timer, and afterwards the user's characters, focus and timer come back as they were.
#include "App/AppController.hpp"

#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/QuickActions.hpp"
#include "Characters/Companion.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/ReduceMotion.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"
#include "Settings/SettingsModel.hpp"

#include <array>

namespace quillabode {

void AppController::configureTutorial() {
    onboarding_->reduceMotion = [lifetime = lifetime_.weak(), &system = env_.reduceMotion] {
        if (auto self = lifetime.lock())
            if ((*self)->focusLight_->reducedMotion()) return true;
        return system.isOn();
    };
    onboarding_->onStepChanged = lifetime_.weakly([](AppController& self) { self.focusLight_->updateDisplay(); });
    onboarding_->onWillShowDialogue = lifetime_.weakly([](AppController& self) { self.quickActions_->dismiss(); });
    wireTutorial();
}

void AppController::wireTutorial() {
    onboarding_->onStart = lifetime_.weakly([](AppController& self) { self.beginTutorialDemo(); });
    onboarding_->onShowActions = lifetime_.weakly([](AppController& self) { self.quickActions_->present(true); });
    onboarding_->onCleanup = lifetime_.weakly([](AppController& self) { self.endTutorialDemo(); });
    onboarding_->onLogin = lifetime_.weakly([](AppController& self, bool answer) -> std::optional<std::string> {
        // "Not now" leaves launch at login as it is.
        if (!answer) return std::nullopt;
        auto& model = self.settingsModel();
        model.setLogin(true);
        return model.loginError.get();
    });
    onboarding_->attachment = lifetime_.weakly([](AppController& self) { return self.tutorialAttachment(); });
    onboarding_->onArrivalFrame = lifetime_.weakly(
        [](AppController& self, std::optional<int> frame) { self.focusLight_->showArrivalFrame(frame); });
}

void AppController::beginTutorialDemo() {
    if (!host_) return;
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
    desktopSizes_->finishArrangement();
    focusLight_->beginDemo(host_->onScreen(), active(), host_->isVisible());
    for (const auto& entry : env_.characters.allCases())
        as(entry.id, [this] { quickActions_->dismiss(); });
    if (host_->isVisible() && host_->onScreen().contains(CharacterID::focusLight)) {
        // The light already stands: the others step down around it. Hiding and showing its panel again in one
        // step can leave it unmapped under a window manager that is still settling in.
        const auto others = host_->onScreen().ids();
        for (const auto& id : others)
            if (id != CharacterID::focusLight) host_->remove(id);
        host_->focus(CharacterID::focusLight);
    } else {
        host_->restore(OnScreenSet({CharacterID::focusLight}), CharacterID::focusLight);
    }
    prepareForSettings();
    if (library_) library_->orderOut();
    select(CharacterID::focusLight);
    host_->setVisible(true);
    focusLight_->updateSessionTimer();
    focusLight_->updateDisplay();
}

void AppController::endTutorialDemo() {
    quickActions_->dismiss();
    if (const auto context = focusLight_->demoReturn(); context && host_) {
        const std::string& id = context->characterID;
        // A character that is gone is not brought back; the focus light then stays alone.
        if (env_.characters.contains(id) && host_->isAvailable(id)) {
            host_->restore(focusLight_->demoCollection().value_or(OnScreenSet({id})), id);
            host_->setVisible(context->wasVisible);
        }
        focusLight_->finishDemo();
        // The user's timer comes back as its file holds it, should the file read by now.
        focusLight_->timerRead();
        persistCollection();
        refreshCollection();
        focusLight_->persist();
        refreshLibrary();
        refreshMenu();
        focusLight_->updateSessionTimer();
    }
    focusLight_->updateDisplay();
}

TutorialAttachment AppController::tutorialAttachment() const {
    const std::string id = active();
    const auto place = geometry(id);
    TutorialAttachment attachment;
    attachment.artwork = place.artwork.offsetBy(place.frame.minX(), place.frame.minY());
    attachment.faceY = place.faceY + place.frame.minY();
    attachment.visibleFrame = visibleFrame(place.frame);
    if (id == CharacterID::breathingGuide)
        attachment.palette = DialoguePalette::vida;
    else if (id == CharacterID::personalIntern)
        attachment.palette = DialoguePalette::intern;
    else
        attachment.palette = DialoguePalette::zozed;
    return attachment;
}

} // namespace quillabode
