// The focus light's view, display, timer file, one-second tick, commands and the Focus link.
#include "App/FocusLight.hpp"

#include "App/AppEnvironment.hpp"
#include "App/AppNeighbours.hpp"
#include "App/QuickActions.hpp"
#include "Audio/InterfaceSoundCue.hpp"
#include "Characters/Companion.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Characters/SpritePanel.hpp"
#include "Focus/FocusModeLink.hpp"
#include "Focus/ZozedFocusMode.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterHost.hpp"
#include "Platform/PanelWindow.hpp"
#include "Remote/ControlSystem.hpp"
#include "Settings/OnboardingController.hpp"
#include "Settings/TutorialPresentation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillabode {

FocusLight::FocusLight(Context context)
    : ctx_(std::move(context)), timerSession_(FocusTimer(TimerSettings{})),
      focusMode_(ctx_.env.neighbours.makeFocusMode()), lifetime_(this) {}

FocusLight::~FocusLight() { lifetime_.end(); }

std::string FocusLight::badgeText(double seconds) {
    const double whole = std::max(std::ceil(seconds), 0.0);
    // Badges beyond a few days do not fit anyway; the limit keeps the conversion defined.
    const long long total = std::isfinite(whole) ? static_cast<long long>(std::min(whole, 1e12)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
    return text;
}

void FocusLight::loadTimer() {
    // A folder that cannot be made is no reason to stop: the timer then starts fresh and saving reports its
    // own failure. The timer's folders are private, as are the parents made for them.
    const auto folder = ctx_.env.applicationSupport / "Velvetmarbles" / "dedazud" / "zozed";
    try {
        createFolders(folder, 0700);
    } catch (const std::exception&) {
    }
    store_.emplace(folder / FocusTimerStore::fileName);
    timerFile_.restart();
    timerRead();
}

bool FocusLight::timerRead() {
    if (!store_) return true;
    // The file may hold the user's settings and sessions: it is neither taken as a new timer nor written over.
    // What it holds is the user's timer, never the tutorial's demonstration, which goes on as it was.
    return timerFile_.read(store_->url(),
                           [&] { timerSession_.setPersistentTimer(store_->loadForZozed(ctx_.env.clock.now())); });
}

void FocusLight::configureView() {
    auto& view = ctx_.view;
    // Under test the panel may be a recording stand-in with no window to hold the view.
    if (auto* panel = dynamic_cast<SpritePanel*>(&ctx_.panel)) {
        panel->setTitle("Zozed companion");
        panel->setContentView(&view);
    }
    view.setWindow(&ctx_.panel);
    view.setCompanion(Companion::signal());
    view.setMirrored(mirrored_);
    view.setReducedMotion(reducedMotion_);

    view.setOnClick(lifetime_.weakly([](FocusLight& self) {
        self.ctx_.focus(CharacterID::focusLight);
        if (auto* actions = self.ctx_.quickActions()) actions->open();
    }));
    view.onMoved = lifetime_.weakly([](FocusLight& self) {
        const bool dragging = self.ctx_.view.dragging();
        if (!dragging) self.clampFrame();
        self.saveFrame(!dragging);
        if (self.ctx_.moved) self.ctx_.moved();
    });
    view.onResize = lifetime_.weakly([](FocusLight& self, double change) { self.resizeBy(change); });
    view.onMenu = lifetime_.weakly([](FocusLight& self, Point at) { self.ctx_.popUpMenu(at); });
}

void FocusLight::updateDisplay() {
    syncFocusMode(false);
    const auto step = ctx_.onboarding.state() ? ctx_.onboarding.state()->step : std::nullopt;
    const FocusTimer& timer = timerSession_.timer;
    const std::string badge = badgeText(TutorialPresentation::displayedSeconds(step, timer, ctx_.env.clock.now()));
    ctx_.view.updateTimer(timer.phase(), timer.status());
    ctx_.view.setBadge(badge);
    const ZozedTimerPresentation presentation(timer.phase(), timer.status(), zozedPauseReason_);
    // The demonstration's timer has no file: what keeps the user's from being read does not concern it.
    const bool problem = timerProblem() && !timerSession_.isDemo();
    ctx_.view.setStateDescription(problem ? *timerProblem() : presentation.statusTitle + ", " + badge + " remaining");
    if (ctx_.showTimerInSettings) ctx_.showTimerInSettings();
    // The light's open quick actions follow with their panel.
    auto* actions = ctx_.quickActions();
    if (!actions) return;
    if (const auto* panel = actions->panelIfMade(CharacterID::focusLight); panel && panel->isVisible())
        ctx_.as(CharacterID::focusLight, [actions] { actions->refresh(); });
}

void FocusLight::persist() {
    syncFocusMode(false);
    if (!store_) return;
    // Only the user's own timer is saved, never the tutorial's demonstration timer. One that cannot be saved goes
    // on in memory and the next save tries again; the light says so meanwhile.
    timerFile_.save(store_->url(), [&] { store_->save(timerSession_.persistentTimer()); });
}

void FocusLight::persistChange() {
    // The tutorial's demonstration counts in memory only; the user's timer, set aside, has not changed.
    if (timerSession_.isDemo()) {
        syncFocusMode(false);
        return;
    }
    persist();
}

void FocusLight::refuseUnread() {
    Log::error("Zozed did not start its timer: " + timerProblem().value_or(std::string()));
    updateDisplay();
    ctx_.refreshMenu();
}

void FocusLight::readTimerAgain() {
    if (!timerUnread() || !timerRead()) return;
    updateDisplay();
    updateSessionTimer();
    ctx_.refreshMenu();
}

void FocusLight::updateSessionTimer() {
    sessionTimer_.cancel();
    if (timerSession_.timer.status() != TimerStatus::running) return;
    sessionTimer_ = ctx_.env.scheduler.every(1.0, lifetime_.weakly([](FocusLight& self) { self.tick(); }));
}

void FocusLight::tick() {
    if (!timerSession_.timer.tickForZozed(ctx_.env.clock.now())) {
        updateDisplay();
        return;
    }
    persistChange();
    if (sounds_) ctx_.as(CharacterID::focusLight, [this] { ctx_.playSound(InterfaceSoundCue::complete); });
    const auto* host = ctx_.host();
    if (shown_ && host && host->activeID() == CharacterID::focusLight && !ctx_.settingsVisible())
        if (auto* actions = ctx_.quickActions()) actions->present(false);
    updateSessionTimer();
    updateDisplay();
    ctx_.view.flashCompletion();
    ctx_.refreshMenu();
}

void FocusLight::primaryAction() {
    if (!ctx_.control.config().isEnabled(ctx_.active())) {
        ctx_.presentNotice();
        return;
    }
    // The tutorial's demonstration neither reads nor waits for the timer's file.
    if (!timerSession_.isDemo() && !timerRead()) {
        refuseUnread();
        return;
    }
    ctx_.onboarding.send(TutorialEvent::startedOrClosed);
    zozedPauseReason_.reset();
    const TimerStatus before = timerSession_.timer.status();
    const bool completed = timerSession_.timer.performZozedPrimaryAction(ctx_.env.clock.now());
    if (!completed) {
        persistChange();
        updateDisplay();
        updateSessionTimer();
        ctx_.refreshMenu();
        ctx_.playSound(before == TimerStatus::running ? InterfaceSoundCue::pause : InterfaceSoundCue::start);
        return;
    }
    if (sounds_) ctx_.playSound(InterfaceSoundCue::complete);
    persistChange();
    updateDisplay();
    updateSessionTimer();
    ctx_.refreshMenu();
    ctx_.view.flashCompletion();
}

void FocusLight::resetSession() {
    if (!ctx_.control.config().isEnabled(ctx_.active())) {
        ctx_.presentNotice();
        return;
    }
    if (!timerSession_.isDemo() && !timerRead()) {
        refuseUnread();
        return;
    }
    const TimerStatus before = timerSession_.timer.status();
    zozedPauseReason_.reset();
    // Back to a fresh focus phase; the settings and the count of completed sessions stay.
    timerSession_.timer.reset();
    persistChange();
    updateDisplay();
    updateSessionTimer();
    ctx_.refreshMenu();
    if (before != TimerStatus::idle) ctx_.playSound(InterfaceSoundCue::end);
}

void FocusLight::syncFocusMode(bool force) {
    const auto state = ctx_.onboarding.state();
    const bool tutorialUnderWay = state && state->step.has_value();
    const bool focusing = !tutorialUnderWay && !ctx_.onboarding.showsInstallPrompt() &&
                          FocusModeLink::isFocusing(timerSession_.persistentTimer());
    focusMode_->update(focusing, force);
}

void FocusLight::releaseFocusModeForQuit() { focusMode_->releaseForQuit(); }

void FocusLight::applySettings(const TimerSettings& settings, bool sound, bool motion) {
    // Reaches the user's set-aside timer first while the tutorial's demonstration runs; a timer not read yet
    // takes no new settings.
    if (timerRead()) {
        timerSession_.updateSettings(settings);
    } else {
        Log::error("Zozed did not change its timer: " + timerProblem().value_or(std::string()));
    }
    sounds_ = sound;
    reducedMotion_ = motion;
    ctx_.view.setReducedMotion(motion);
    ctx_.env.defaults.setBool(prefix_ + "sounds", sound);
    ctx_.env.defaults.setBool(prefix_ + "reducedMotion", motion);
    persist();
    updateDisplay();
    ctx_.refreshLibrary();
    updateSessionTimer();
    ctx_.refreshMenu();
}

void FocusLight::setMirror(bool mirrored) {
    mirrored_ = mirrored;
    ctx_.env.defaults.setBool(prefix_ + "mirrored", mirrored);
    ctx_.view.setMirrored(mirrored);
    ctx_.refreshMenu();
    ctx_.refreshLibrary();
}

void FocusLight::setShown(bool onScreen) {
    if (onScreen) {
        shown_ = true;
        ctx_.view.setMotionEnabled(true);
        ctx_.view.updateLightTimer();
        clampFrame();
        ctx_.panel.orderFrontRegardless();
        return;
    }
    // Hiding pauses a running timer, and says why.
    const auto before = timerSession_.timer.status();
    timerSession_.timer.pause(ctx_.env.clock.now());
    if (before == TimerStatus::running && timerSession_.timer.status() == TimerStatus::paused)
        zozedPauseReason_ = ZozedPauseReason::hidden;
    persistChange();
    updateDisplay();
    updateSessionTimer();
    shown_ = false;
    ctx_.view.setMotionEnabled(false);
    ctx_.view.resetFeedback();
    ctx_.view.updateLightTimer();
    ctx_.panel.orderOut();
    saveFrame(true);
}

void FocusLight::pause() {
    timerSession_.timer.pause(ctx_.env.clock.now());
    persistChange();
    updateDisplay();
    updateSessionTimer();
}

void FocusLight::beginDemo(const OnScreenSet& collection, const std::string& characterID, bool wasVisible) {
    demoCollection_ = collection;
    // A demonstration already under way keeps the user's timer it set aside.
    timerSession_.begin(characterID, wasVisible);
}

void FocusLight::finishDemo() {
    timerSession_.finish();
    demoCollection_.reset();
}

void FocusLight::pauseForSleep() {
    if (timerSession_.timer.status() == TimerStatus::running) zozedPauseReason_ = ZozedPauseReason::asleep;
    pause();
}

} // namespace quillabode
