/*
 * Runs either the tutorial or the install offer, never both: begin clears the last run, fills the
 * model, makes the panel and calls showStep. Events from the card, the keys and the timers go
 * through send, which moves the state on and shows the next step, or stores completion and cleans
 * up. showStep first cancels the pending follow-ups, so timers of an earlier step cannot act on a
 * later one. Open menus take the card away and release Escape; when the last one closes, the same
 * step is shown again.
 */
#include "Settings/QtOnboardingController.hpp"

#include "Characters/BubblePlacement.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/HotKeys.hpp"
#include "Settings/SettingsPersistence.hpp"
#include "Settings/TutorialCard.hpp"
#include "Settings/TutorialPanel.hpp"
#include "Settings/TutorialPresentation.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include <cmath>

namespace quillabode {

namespace {

/// Escape as the hot keys store it: its key position, no modifiers.
constexpr std::uint32_t escapeKeyCode = 53;

} // namespace

QtOnboardingController::QtOnboardingController(Scheduler& scheduler, SettingsStore& defaults, HotKeys* hotKeys)
    : scheduler_(scheduler), defaults_(defaults), hotKeys_(hotKeys), lifetime_(this) {}

// cleanup runs while the callbacks can still be called, so onArrivalFrame and onCleanup hear of
// the end even when the controller is destroyed in the middle of a step.
QtOnboardingController::~QtOnboardingController() {
    cleanup();
    lifetime_.end();
}

// A state whose step is empty counts as finished, so only a current step or an install offer makes
// the controller busy.
bool QtOnboardingController::busy() const { return (state_ && state_->step) || model_.installation.has_value(); }

TutorialCard* QtOnboardingController::card() const {
    return panel_ ? static_cast<TutorialCard*>(panel_->content()) : nullptr;
}

bool QtOnboardingController::motionReduced() const {
    // The callback of the application wins over systemReduceMotion; with neither set, motion is
    // allowed.
    if (reduceMotion) return reduceMotion();
    return systemReduceMotion ? systemReduceMotion() : false;
}

void QtOnboardingController::startIfNeeded() {
    // A key that was never stored reads as false, so a first run starts the tutorial.
    if (defaults_.boolean(SettingsPersistence::tutorialKey).value_or(false)) return;
    if (model_.installation) return;
    begin(false);
}

void QtOnboardingController::begin(bool installation) {
    // This also drops onInstallFinished, so a handler for the new run has to be assigned after
    // this point.
    cleanup();
    state_ = installation ? std::nullopt : std::optional<TutorialState>(TutorialState(false));
    model_.installation = installation ? std::optional<InstallPromptState>(InstallPromptState()) : std::nullopt;
    model_.step = TutorialStep::arrival;
    model_.visible = true;
    model_.blur = 0;
    model_.dotOffset = 0;
    model_.reducedMotion = motionReduced();
    model_.publish();
    if (onStart) onStart();

    panel_ = new TutorialPanel();
    panel_->setContent(new TutorialCard(model_));

    panel_->onEscape = lifetime_.weakly([](QtOnboardingController& self) { self.send(TutorialEvent::escape); });
    model_.onEscape = lifetime_.weakly([](QtOnboardingController& self) { self.send(TutorialEvent::escape); });
    model_.onSkip = lifetime_.weakly([](QtOnboardingController& self) { self.send(TutorialEvent::skip); });
    model_.onMove = lifetime_.weakly([](QtOnboardingController& self) { self.moveApplication(); });
    model_.onDeferInstall = lifetime_.weakly([](QtOnboardingController& self) { self.finishPrompt(); });
    // Minus one means no frame was played yet, so land(0) plays frame 0.
    arrivalPhase_ = -1;
    model_.onLanding = lifetime_.weakly([](QtOnboardingController& self, int phase) { self.land(phase); });
    model_.loginError.reset();
    model_.onLogin = lifetime_.weakly([](QtOnboardingController& self, bool answer) { self.answerLogin(answer); });

    // Menus and keys of the whole application pass through here while the tutorial runs.
    qApp->installEventFilter(this);
    observing_ = true;
    // With a menu open, Escape stays with the menu; resumeAfterMenus switches the local key on
    // later.
    if (!menuTracking()) localEscape_ = true;
    showStep();
}

bool QtOnboardingController::send(TutorialEvent event) {
    if (model_.installation) {
        if (event == TutorialEvent::skip) return finishPrompt();
        if (event == TutorialEvent::escape) return menuTracking() ? false : finishPrompt();
        return false;
    }
    if (!state_) return false;
    // The event is tried on a copy, so a refused event leaves the current step untouched and
    // returns false to the caller.
    auto next = *state_;
    if (!next.send(event, menuTracking())) return false;
    state_ = next;
    if (onStepChanged) onStepChanged();
    if (!state_) return true; // the step-changed callback began again or cleaned up
    if (state_->step) {
        showStep();
        return true;
    }
    // Reached once the step is empty, whichever event emptied it, so startIfNeeded will not start
    // the tutorial again.
    defaults_.setBool(SettingsPersistence::tutorialKey, true);
    cleanup();
    return true;
}

void QtOnboardingController::follow(double seconds, std::function<void(QtOnboardingController&)> action) {
    const auto id = nextFollowUp_++;
    // Destroying the stored handle is how a follow-up is cancelled. The extracted entry keeps this
    // one's handle alive until the action returns, even when the action calls showStep, which
    // cancels all the others.
    scheduled_[id] = scheduler_.after(seconds, lifetime_.weakly([id, action](QtOnboardingController& self) {
        // The entry goes first, so the action may schedule or cancel others freely.
        auto entry = self.scheduled_.extract(id);
        action(self);
    }));
}

void QtOnboardingController::cancelFollowUps() {
    // Emptying the map before the handles are destroyed means that nothing run by their
    // destruction finds a half-cleared map.
    auto pending = std::move(scheduled_);
    scheduled_.clear();
    pending.clear();
}

void QtOnboardingController::showStep() {
    cancelFollowUps();
    if (onArrivalFrame) onArrivalFrame(std::nullopt);
    // Escape is taken when the tutorial begins and again after every menu; asked for at every step in case
    // another program held it the last time.
    registerEscape();

    if (model_.installation) {
        if (suspended_ || menuTracking()) {
            orderPanelOut();
            return;
        }
        model_.visible = true;
        model_.blur = 0;
        model_.dotOffset = 0;
        model_.publish();
        if (onWillShowDialogue) onWillShowDialogue();
        resizeAndAnchor();
        present(true);
        // The offer is tested again because the callbacks above may have ended it. A failure stays
        // readable for four seconds, then the prompt closes by itself.
        if (model_.installation && model_.installation->phase() == InstallPromptState::Phase::failure)
            follow(4.0, [](QtOnboardingController& self) { self.finishPrompt(); });
        return;
    }

    if (!state_ || !state_->step) return;
    // The step is kept and no follow-up is scheduled, so the tutorial waits here until showStep is
    // called again.
    if (suspended_ || menuTracking()) {
        orderPanelOut();
        return;
    }
    const TutorialStep step = *state_->step;
    const bool reduced = motionReduced();
    model_.step = step;
    model_.visible = true;
    model_.blur = 0;
    model_.dotOffset = 0;
    model_.reducedMotion = reduced;
    model_.publish();

    if (step == TutorialStep::tryFocus) {
        // The quick-actions panel shows this step.
        orderPanelOut();
        if (onShowActions) onShowActions();
        return;
    }
    if (onWillShowDialogue) onWillShowDialogue();
    resizeAndAnchor();
    // These three steps take the keyboard; the others come to the front without it.
    present(step == TutorialStep::arrival || step == TutorialStep::login || step == TutorialStep::done);

    switch (step) {
    case TutorialStep::arrival:
        if (!reduced) {
            // arrivalPhase_ is reset only in begin, so when a menu interrupts the arrival and the
            // step is shown again, frames already played are not repeated. The two timers below do
            // start over.
            land(0);
            follow(TutorialPresentation::landingDuration, [](QtOnboardingController& self) {
                if (self.onArrivalFrame) self.onArrivalFrame(std::nullopt);
            });
        }
        follow(TutorialPresentation::arrivalDuration,
               [](QtOnboardingController& self) { self.send(TutorialEvent::arrived); });
        break;
    case TutorialStep::click: follow(3.0, [](QtOnboardingController& self) { self.nudge(); }); break;
    case TutorialStep::done:
        // The reduced value is captured here, so the blur and the length of the fade agree even if
        // the setting changes in between.
        follow(TutorialPresentation::doneDuration, [reduced](QtOnboardingController& self) {
            self.model_.visible = false;
            self.model_.blur = reduced ? 0 : 4;
            self.model_.publish();
        });
        follow(TutorialPresentation::doneDuration + TutorialPresentation::doneFadeDuration(reduced),
               [](QtOnboardingController& self) { self.send(TutorialEvent::finished); });
        break;
    default: break;
    }
}

// Repeats until the step changes: nudges come about 3, 6 and 9 seconds after the step is shown,
// each moving the dot for 0.2 seconds. With reduced motion the timer goes on but the dot stays
// still, so nudging can resume if motion is allowed again.
void QtOnboardingController::nudge() {
    if (!state_ || state_->step != TutorialStep::click) return;
    if (!model_.reducedMotion) {
        model_.dotOffset = 2;
        model_.publish();
        follow(0.2, [](QtOnboardingController& self) {
            self.model_.dotOffset = 0;
            self.model_.publish();
        });
    }
    follow(3.0, [](QtOnboardingController& self) { self.nudge(); });
}

void QtOnboardingController::land(int phase) {
    if (!state_ || state_->step != TutorialStep::arrival || model_.reducedMotion) return;
    if (phase <= arrivalPhase_) return;
    // Phases that were skipped are filled in: with arrivalPhase_ at 0, land(2) plays frames 1 and
    // 2. A repeated or earlier phase was already turned away above.
    for (int frame = arrivalPhase_ + 1; frame <= phase; ++frame)
        if (onArrivalFrame) onArrivalFrame(frame);
    arrivalPhase_ = phase;
}

void QtOnboardingController::answerLogin(bool answer) {
    if (onLogin) {
        // An error keeps the tutorial on the login step and shows the message in a new card, so
        // the user can answer again.
        if (auto message = onLogin(answer)) {
            model_.loginError = std::move(message);
            model_.publish();
            resizeAndAnchor();
            return;
        }
    }
    // The step is tested when the posted call runs: a second quick answer, or an Escape in
    // between, finds another step or none and does nothing.
    scheduler_.post(lifetime_.weakly([](QtOnboardingController& self) {
        if (self.state_ && self.state_->step == TutorialStep::login) self.send(TutorialEvent::answeredLogin);
    }));
}

void QtOnboardingController::resizeAndAnchor() {
    if (!panel_) return;
    // A new card takes the model's current step and login error.
    auto* card = new TutorialCard(model_);
    panel_->setContent(card);
    const QSize size = card->fittingSize();
    const Rect frame = panel_->frame();
    // The new size must be set before anchor, which places the card by the panel's current frame.
    panel_->setFrame(
        Rect(frame.minX(), frame.minY(), std::ceil(double(size.width())), std::ceil(double(size.height()))));
    anchor();
}

void QtOnboardingController::anchor() {
    if (!panel_ || !attachment) return;
    const TutorialAttachment place = attachment();
    const Rect frame = panel_->frame();
    const Size size{frame.width(), frame.height()};
    const auto placement =
        BubblePlacement::resolve(place.artwork, place.faceY, place.visibleFrame, size, size.height / 2, 246, 8, {});
    if (!(panel_->frame() == placement.frame)) {
        panel_->setFrame(placement.frame);
        panel_->update();
    }
    // The changes are gathered into one publish, and a call that changes nothing publishes
    // nothing.
    bool changed = false;
    if (model_.pointerOnLeft != placement.pointerOnLeft) {
        model_.pointerOnLeft = placement.pointerOnLeft;
        changed = true;
    }
    if (model_.pointerY != placement.pointerY) {
        model_.pointerY = placement.pointerY;
        changed = true;
    }
    if (!(model_.palette == place.palette)) {
        model_.palette = place.palette;
        changed = true;
    }
    if (changed) model_.publish();
}

void QtOnboardingController::present(bool key) {
    if (!panel_) return;
    if (key)
        panel_->makeKeyAndOrderFront();
    else
        panel_->orderFrontRegardless();
}

void QtOnboardingController::orderPanelOut() {
    if (panel_) panel_->orderOut();
}

void QtOnboardingController::registerEscape() {
    // Held for as long as the tutorial or the install offer runs, card or no card (the try-focus step, the
    // characters hidden), so that Escape pressed in any program ends it; menus have Escape to themselves.
    if (escapeKey_ || !hotKeys_ || !busy() || menuTracking()) return;
    // Refused (another program holds Escape, or no global keys here): the card and the monitor still work.
    escapeKey_ = hotKeys_->registerHotKey(escapeKeyCode, 0, escapeIdentity);
}

void QtOnboardingController::releaseEscape() {
    if (!escapeKey_) return;
    if (hotKeys_) hotKeys_->unregisterHotKey(*escapeKey_);
    escapeKey_.reset();
}

bool QtOnboardingController::hotKeyPressed(HotKeyIdentity identity) {
    // False for other identities lets the caller treat the key as its own.
    if (!(identity == escapeIdentity)) return false;
    return send(TutorialEvent::escape);
}

void QtOnboardingController::pausePresentation() {
    cancelFollowUps();
    if (onArrivalFrame) onArrivalFrame(std::nullopt);
    orderPanelOut();
}

void QtOnboardingController::setDelegatedMenuTracking(bool tracking) {
    const bool was = menuTracking();
    delegatedMenuTracking_ = tracking;
    menuTrackingChanged(was);
}

// Two sources count as menu tracking, the application's own menus and the Qt menus seen by
// eventFilter, and only the first opening and the last closing matter. With two Qt menus open,
// closing one leaves the set non-empty and nothing happens; closing the second posts the resume.
void QtOnboardingController::menuTrackingChanged(bool wasTracking) {
    if (delegatedMenuTracking_) {
        if (!wasTracking) pauseForMenu();
        return;
    }
    const bool now = !notifiedMenus_.empty();
    if (now == wasTracking) return;
    if (now) {
        pauseForMenu();
        return;
    }
    if (!busy()) return;
    // Posted, so that another menu opening right after this one is noticed by resumeAfterMenus,
    // which then leaves the card away.
    scheduler_.post(lifetime_.weakly([](QtOnboardingController& self) { self.resumeAfterMenus(); }));
}

void QtOnboardingController::resumeAfterMenus() {
    if (!busy() || menuTracking()) return;
    if (observing_) localEscape_ = true;
    showStep();
}

void QtOnboardingController::pauseForMenu() {
    // Menus keep their own Escape.
    releaseEscape();
    localEscape_ = false;
    pausePresentation();
}

void QtOnboardingController::reduceMotionChanged(bool on) {
    // Only switching reduction on acts at once; switching it off is picked up when the next
    // tutorial step is shown.
    if (!observing_ || !on) return;
    model_.dotOffset = 0;
    model_.reducedMotion = true;
    model_.publish();
    if (state_ && state_->step == TutorialStep::arrival && onArrivalFrame) onArrivalFrame(std::nullopt);
}

bool QtOnboardingController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide: {
        if (!qobject_cast<QMenu*>(watched)) break;
        const bool was = menuTracking();
        if (event->type() == QEvent::Show)
            notifiedMenus_.insert(watched);
        else
            notifiedMenus_.erase(watched);
        menuTrackingChanged(was);
        break;
    }
    case QEvent::KeyPress: {
        // An open popup gets Escape first. Further down, auto-repeat is ignored so that a held key
        // counts once, and the key is swallowed only when send used it.
        if (!localEscape_ || menuTracking() || QApplication::activePopupWidget()) break;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->isAutoRepeat()) break;
        if (send(TutorialEvent::escape)) return true;
        break;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void QtOnboardingController::moveApplication() {
    if (!model_.installation || !model_.installation->move()) return;
    model_.publish();
    showStep();
    auto completion = lifetime_.weakly([](QtOnboardingController& self, bool moved, const std::string& failure) {
        // A successful move changes nothing on the card. A failure counts only while the offer
        // still stands, and showStep then starts its four-second timeout.
        if (moved || !self.model_.installation) return;
        if (!self.model_.installation->failed(failure)) return;
        self.model_.publish();
        self.showStep();
    });
    if (onInstallMove)
        onInstallMove(completion);
    else
        completion(false, std::string()); // nobody to move it: the same as a move that failed
}

bool QtOnboardingController::finishPrompt() {
    if (!model_.installation || !model_.installation->carryOn()) return false;
    model_.publish();
    // Copied now because cleanup clears the member. The posted call cleans up first, so the
    // handler may start the tutorial without having it torn down, and the handler runs even if the
    // controller is gone by then.
    auto finished = onInstallFinished;
    scheduler_.post([lifetime = lifetime_.weak(), finished] {
        if (auto alive = lifetime.lock()) (*alive)->cleanup();
        if (finished) finished();
    });
    return true;
}

void QtOnboardingController::cleanup() {
    cancelFollowUps();
    if (onArrivalFrame) onArrivalFrame(std::nullopt);
    localEscape_ = false;
    releaseEscape();
    if (observing_ && qApp) qApp->removeEventFilter(this);
    observing_ = false;
    notifiedMenus_.clear();
    if (panel_) {
        panel_->orderOut();
        // The panel lives on until deleteLater takes effect, and an Escape reaching it meanwhile
        // must not act on a later run.
        panel_->onEscape = nullptr;
        // A button of the card may be what ended the tutorial; the panel goes once that click is over.
        panel_->deleteLater();
        panel_ = nullptr;
    }
    state_.reset();
    model_.installation.reset();
    onInstallFinished = nullptr;
    suspended_ = false;
    // Comes last, when busy() is already false; it is called even if nothing was running, since
    // begin and the destructor also come through here.
    if (onCleanup) onCleanup();
}

} // namespace quillabode
