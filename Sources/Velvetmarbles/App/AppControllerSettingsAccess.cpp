// The settings window: made once, on first use, opened on the right page, and the actions through
// which its forms reach the controller.
#include "App/AppController.hpp"

#include "App/AppNeighbours.hpp"
#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/QuickActions.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterAbility.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Focus/ZozedFocusMode.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Intern/InternRuntime.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

/// The settings window or quick actions are about to show: abilities close what would cover them.
void settingsWillOpen(const std::map<std::string, std::shared_ptr<ManifestCharacterController>>& runtimes) {
    for (const auto& [id, runtime] : runtimes)
        if (auto* ability = runtime->ability()) ability->settingsWillOpen();
}

} // namespace

LibraryWindowController& AppController::library() {
    if (library_) return *library_;
    library_ = env_.neighbours.makeLibrary(*control_);
    wireLibrary();
    return *library_;
}

SettingsModel& AppController::settingsModel() { return library().model(); }

void AppController::wireLibrary() {
    library_->onFocusModeChanged =
        lifetime_.weakly([](AppController& self) { self.env_.notifications.post(ZozedFocusMode::changed); });
    auto& model = library_->model();
    model.onZozed =
        lifetime_.weakly([](AppController& self, const TimerSettings& settings, bool sounds, bool reducedMotion) {
            self.focusLight_->applySettings(settings, sounds, reducedMotion);
        });
    model.onMirror =
        lifetime_.weakly([](AppController& self, bool mirrored) { self.focusLight_->setMirror(mirrored); });
    model.onReadAgain = lifetime_.weakly([](AppController& self) { self.focusLight_->readTimerAgain(); });
    model.onSounds = lifetime_.weakly([](AppController& self, bool enabled) {
        self.interfaceAudio_->setEnabled(enabled);
        self.env_.defaults.setBool(std::string(InterfaceAudio::enabledKey), enabled);
        if (!enabled) self.interfaceAudio_->stop();
        self.refreshSoundSettings();
        self.refreshMenu();
        if (enabled) self.playSettingsCue(InterfaceSoundCue::open);
    });
    model.onVolume = lifetime_.weakly([](AppController& self, double volume) {
        self.interfaceAudio_->setVolume(volume);
        self.refreshSoundSettings();
    });
    model.onPreview = lifetime_.weakly([](AppController& self) {
        self.playSettingsCue(InterfaceSoundCue::swap);
        // Said beside the button: with no sound device the preview is silent.
        const bool heard = self.interfaceAudio_->silent() || self.interfaceAudio_->outputAvailable();
        self.library().model().previewError =
            heard ? std::nullopt : std::optional<std::string>("No sound device is available.");
    });
    model.onSizeEditing =
        lifetime_.weakly([](AppController& self, bool editing) { self.desktopSizes_->editSizeSlider(editing); });
    model.onSize = lifetime_.weakly([](AppController& self, double height) {
        // While the slider is held the value only moves the preview's target.
        if (self.desktopSizes_->sizePreview().isEditing)
            self.desktopSizes_->requestSizePreview(height);
        else
            self.desktopSizes_->setDesktopHeight(height);
    });
    model.onTutorial = lifetime_.weakly([](AppController& self) {
        self.library().orderOut();
        if (!self.onboarding_->showsInstallPrompt()) self.onboarding_->begin(false);
    });
}

void AppController::playSettingsCue(InterfaceSoundCue cue) {
    // Through the rules every cue keeps (quiet while the breathing guide speaks, the muted guide's own cues
    // quiet); "swap" is the window's sample of the sounds.
    playInterfaceSound(cue, cue == InterfaceSoundCue::swap);
}

void AppController::openLibrary() {
    prepareForSettings();
    refreshLibrary();
    library().present(active());
}

void AppController::prepareForSettings() {
    // Nothing may cover the window as it opens.
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
    controlBubble_->hide();
    // A running game ends (without bringing back the application in front before it).
    settingsWillOpen(manifestRuntimes_);
    quickActions_->dismiss();
    // The personal intern ends its conversation rather than talk behind the window.
    if (active() == CharacterID::personalIntern && intern_) intern_->pause();
}

void AppController::prepareForControls() {
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
    auto& window = library();
    if (window.model().onMeterInspected) window.model().onMeterInspected(false);
    window.orderOut();
    quickActions_->dismiss();
}

void AppController::refreshLibrary() {
    auto& model = library().model();
    const auto& light = *focusLight_;
    model.sounds = light.sounds();
    model.reducedMotion = light.reducedMotion();
    model.mirrored = light.mirrored();
    model.height = libraryHeight();
    showTimerInSettings();
    refreshSoundSettings();
}

void AppController::showTimerInSettings() {
    if (!library_) return;
    auto& model = library_->model();
    const auto& light = *focusLight_;
    const auto& timer = light.timerSession().timer;
    // The page follows the light's timer as it is, so that a timer read at last shows the user's own lengths.
    model.timer = timer.settings();
    const auto& problem = light.timerProblem();
    model.timerFile = problem && light.store() ? std::optional(SettingsModel::TimerFileProblem{
                                                     *problem, light.store()->url().string(), light.timerUnread()})
                                               : std::nullopt;
    library_->updateTimer({}, timer.phase(), timer.status());
}

double AppController::libraryHeight() const {
    // A compact arrangement sizes every character alike; else the active character's own height.
    if (const auto compact = env_.defaults.number("collection.arrangeCompactHeight");
        compact && std::isfinite(*compact) && *compact > 0)
        return *compact;
    const std::string id = active();
    if (const auto arranged = env_.defaults.number("dedazud." + id + ".arrangeHeight")) return *arranged;
    if (const auto stored = env_.defaults.number("dedazud." + id + ".desktopHeight"))
        return std::isfinite(*stored) ? std::clamp(*stored, 140.0, 600.0) : 320.0;
    return geometry(id).frame.height();
}

void AppController::refreshSoundSettings() {
    if (!library_) return;
    // A preview would talk over a breathing session the user can hear.
    const BreathingGuideSoundState vida = vida_->soundState();
    const bool audible = vida.sessionRunning && !vida.muted && (vida.voice || vida.breath) && vida.volume > 0;
    library_->refreshInterfaceSounds(interfaceAudio_->enabled(), interfaceAudio_->volume(), !audible);
}

void AppController::showVidaSettings() {
    prepareForSettings();
    library().present(CharacterID::breathingGuide);
}

} // namespace quillabode
