// Quick actions: one bubble per character, where its buttons lead, when it may stay open beside its
// character, and which screen areas the bubbles keep clear of.
#include "App/AppController.hpp"

#include "App/CharacterAbility.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/BubblePlacement.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Dodi/DodiUsagePanelView.hpp"
#include "Foundation/Clock.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

using QuickActionRoute::Kind;

namespace {

// anchorQuickActions hands one of these two sizes to the placement: the meter's for an ability of
// that kind, the shared one for the rest.
const Size sharedPanelSize{246, 160};
const Size meterPanelSize{272, 228};
/// The bubble's lower edge stands this far below the face line, unless the screen's edges push it.
constexpr double pointerOffset = 116;
constexpr double bubbleGap = 8;

bool atTryFocus(const OnboardingController& onboarding) {
    const auto state = onboarding.state();
    return state && state->step == TutorialStep::tryFocus;
}

/// The tutorial holds the desktop while it has a step or offers the move into an applications folder.
bool tutorialActive(const OnboardingController& onboarding) {
    // A tutorial state without a step does not hold the desktop; the install prompt does so on its
    // own, whatever the state.
    const auto state = onboarding.state();
    return (state && state->step) || onboarding.showsInstallPrompt();
}

// Reads status and phase from one local session, so both describe the same moment. A finished
// session takes its text from the guide itself, and an idle one falls through to the last line.
std::string breathingStatus(const VidaController& vida, Date now) {
    const auto session = vida.session();
    switch (session.status()) {
    case BreathingStatus::running: return std::string(title(session.phase(now)));
    case BreathingStatus::paused: return "Paused";
    case BreathingStatus::completed: return vida.stateDescription();
    case BreathingStatus::idle: break;
    }
    return "At your pace";
}

// Idle and completed sessions share the default, since the button starts a session in both cases.
std::string breathingPrimaryTitle(const VidaController& vida) {
    switch (vida.session().status()) {
    case BreathingStatus::running: return "Pause";
    case BreathingStatus::paused: return "Resume";
    default: return "Begin";
    }
}

} // namespace

// Looks a bubble up without making one. Code that only asks about a bubble or closes it uses this,
// and has to expect null for a character whose bubble was never made.
QuickActionsPanel* AppController::actionsPanelIfMade(const std::string& characterID) const {
    const auto panel = actionPanels_.find(characterID);
    return panel == actionPanels_.end() ? nullptr : panel->second.get();
}

// Makes the bubble on first use and keeps it in actionPanels_, which owns it. The reference is to
// the panel itself, not to the map's slot.
QuickActionsPanel& AppController::actionsPanel(const std::string& characterID) {
    auto& panel = actionPanels_[characterID];
    if (!panel) panel = makeActionsPanel(characterID);
    return *panel;
}

// Wires a new bubble to its character. The buttons focus that character before they act, because
// the quick action methods take their character from active() and another one may have had the
// focus when the button was pressed.
std::unique_ptr<QuickActionsPanel> AppController::makeActionsPanel(const std::string& characterID) {
    auto panel = std::make_unique<QuickActionsPanel>();
    auto& controls = *panel->controls;
    // The handlers run long after this call, so they capture a copy and not the reference that was
    // passed in.
    const std::string id = characterID;
    controls.onPrimary = weakly([id](AppController& self) {
        self.focus(id);
        self.quickPrimaryAction();
    });
    controls.onSecondary = weakly([id](AppController& self) {
        self.focus(id);
        self.quickSecondaryAction();
    });
    controls.onSettings = weakly([id](AppController& self) {
        self.focus(id);
        // At the tutorial's try-focus step the button reads "Skip".
        if (atTryFocus(*self.onboarding_)) {
            self.onboarding_->send(TutorialEvent::skip);
            self.dismissQuickActions();
        } else {
            self.openLibrary();
        }
    });
    // Closing works under as() instead of focus(): the methods called read active(), and as()
    // makes that this bubble's character for the length of the call. Without it, closing one
    // bubble could dismiss the bubble of the focused character.
    controls.onClose = weakly([id](AppController& self) { self.as(id, [&] { self.closeQuickActionsFromUser(); }); });
    panel->onDismiss = weakly([id](AppController& self) { self.as(id, [&] { self.dismissQuickActions(); }); });
    panel->onDodiSessions = weakly([id](AppController& self, QWidget* anchor) {
        self.as(id, [&] {
            // Inside as(), active() is the bubble's character, so the menu comes from the right
            // ability; a character without one shows nothing.
            if (auto* ability = characterAbility(self.manifestRuntimes_, self.active()))
                ability->showSessionsMenu(anchor);
        });
    });
    return panel;
}

// Reduces a character to the facts that QuickActionRoute needs to choose a route. The three
// built-in identifiers are tested before the packs, and a pack without an ability is a plain pack.
// An identifier that matches nothing keeps the subject's default kind.
QuickActionRoute::Subject AppController::quickActionSubject(const std::string& characterID) const {
    QuickActionRoute::Subject subject;
    subject.enabled = control_->config().isEnabled(characterID);
    if (characterID == CharacterID::focusLight) {
        subject.kind = Kind::focusLight;
    } else if (characterID == CharacterID::breathingGuide) {
        subject.kind = Kind::breathingGuide;
    } else if (characterID == CharacterID::personalIntern) {
        subject.kind = Kind::personalIntern;
    } else if (const auto pack = manifestRuntimes_.find(characterID); pack != manifestRuntimes_.end()) {
        subject.usesTimer = pack->second->usesTimer();
        const auto* ability = pack->second->ability();
        subject.kind = ability ? ability->kind() : Kind::pack;
    }
    return subject;
}

// The way in for a click or a menu choice. The launch announcement goes first, then a switched-off
// character gets its notice, then the tutorial may claim the click, and only what is left opens
// the quick actions.
void AppController::openQuickActions() {
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
    // A switched-off character answers with its notice.
    if (!control_->config().isEnabled(active())) {
        presentControlNotice();
        return;
    }
    controlBubble_->hide();
    // True means that the tutorial used the click as its own step, so nothing else opens.
    if (onboarding_->send(TutorialEvent::clicked)) return;
    presentQuickActions(true);
}

// Shows the active character's surface, either its own or the shared bubble. The checks of
// openQuickActions are repeated because the quick-add key and the primary action come here
// directly. With feedback, the opening sound plays if the surface was not open before.
void AppController::presentQuickActions(bool feedback) {
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
    const std::string character = active();
    if (!control_->config().isEnabled(character)) {
        presentControlNotice();
        return;
    }
    // During the tutorial only its try-focus step opens quick actions.
    if (tutorialActive(*onboarding_) && !atTryFocus(*onboarding_)) return;

    auto* ability = characterAbility(manifestRuntimes_, character);
    // A character with a surface of its own presents that instead of the shared quick actions.
    auto* own = ability && ability->hasOwnSurface() ? ability : nullptr;
    // Read before prepareForSettings closes what is open. Taken later it would always be false,
    // and presenting an open bubble again would play the opening sound.
    const bool wasVisible = own ? own->panelOpen() : actionsPanel(character).isVisible();

    // The settings window goes, and with it whatever stood open for the character: presenting again reopens it.
    prepareForSettings();
    // The meter's settings pane is no longer looked at once the quick actions show.
    if (library().model().onMeterInspected) library().model().onMeterInspected(false);
    library().orderOut();
    if (host_) host_->setVisible(true);
    startPointerTimer();

    // A surface that was already open is brought up again in silence.
    const bool sound = feedback && !wasVisible;
    if (own) {
        // A surface of its own may decline to open. The menu is refreshed either way, but the
        // sound needs a real opening.
        const bool presented = own->present();
        refreshMenu();
        if (sound && presented) playInterfaceSound(InterfaceSoundCue::open, false);
        return;
    }

    auto& panel = actionsPanel(character);
    // Content and position are settled before the window is shown, so it does not appear with old
    // text or in its former place. When there is no room, anchorQuickActions has already hidden
    // the bubble, and neither sound nor focus follows.
    refreshQuickActions();
    if (!anchorQuickActions()) return;
    refreshMenu();
    // The breathing guide's own guidance is held back while its bubble is open. Presenting any
    // other character's shared bubble lifts that again, and the display is redrawn only when the
    // flag changes.
    const bool suppressGuidance = character == CharacterID::breathingGuide;
    if (vida_->guidanceSuppressed != suppressGuidance) {
        vida_->guidanceSuppressed = suppressGuidance;
        vida_->updateDisplay(env_.clock.now());
    }
    panel.makeKeyAndOrderFront();
    // refreshQuickActions reported the visibility from before the window came up, which is false
    // for a bubble just opening, so the ability is told again here.
    if (ability) ability->quickActionsVisible(true);
    panel.focusContent();
    if (ability) ability->quickActionsPresented(true);
    if (sound) playInterfaceSound(InterfaceSoundCue::open, false);
}

// Fills the active character's bubble from the current state. It neither shows nor places the
// bubble, so it can run at any time, also after an action has changed a timer or session; the
// first call for a character makes its bubble.
void AppController::refreshQuickActions() {
    const std::string character = active();
    auto& panel = actionsPanel(character);
    QuickActionsView::Character who;
    who.id = character;
    if (const auto entry = env_.characters.find(character)) who.name = entry->name;
    const auto pack = manifestRuntimes_.find(character);
    const ManifestCharacterController* runtime = pack == manifestRuntimes_.end() ? nullptr : pack->second.get();
    if (runtime) {
        const auto& manifest = runtime->character().manifest();
        // The manifest's name replaces the one from the catalogue for a pack character.
        who.name = manifest.name;
        who.fromPack = true;
        who.usesTimer = runtime->usesTimer();
        who.accent = Color{manifest.accent.red, manifest.accent.green, manifest.accent.blue, 1};
    }

    auto* ability = characterAbility(manifestRuntimes_, character);
    if (ability) ability->quickActionsVisible(panel.isVisible());
    // The meter fills its own content and returns here; the titles, status and buttons worked out
    // below are for the shared controls only.
    if (ability && ability->kind() == Kind::meter) {
        panel.showDodiContent(true);
        ability->updateUsagePanel(*panel.dodiContent, who);
        return;
    }
    panel.showDodiContent(false);

    const auto& timer = timerSession_.timer;
    const bool light = character == CharacterID::focusLight;
    const bool breathing = character == CharacterID::breathingGuide;
    const bool personal = character == CharacterID::personalIntern;
    const bool timerPack = runtime && runtime->usesTimer();

    std::string status = "Here to help";
    if (runtime) {
        status = runtime->status();
    } else if (light) {
        // The pause reason matters to the status text, so it is passed here, while
        // quickPrimaryTitle leaves it out.
        status = ZozedTimerPresentation(timer.phase(), timer.status(), zozedPauseReason_).statusTitle;
    } else if (breathing) {
        status = breathingStatus(*vida_, env_.clock.now());
    }

    // Stays empty for packs without a timer, which leaves them without a second action.
    std::optional<std::string> secondary;
    if (light || timerPack) {
        secondary = "Reset";
    } else if (breathing) {
        secondary = "End";
    } else if (personal) {
        secondary = "Type";
    }

    // A second action can be offered and still be disabled. An idle timer gives "Reset" disabled
    // and not running; a paused one gives it enabled but not running; a running one gives both.
    // "End" follows the breathing session in the same way.
    bool secondaryEnabled = false;
    bool running = false;
    if (personal) {
        secondaryEnabled = true;
    } else if (runtime) {
        secondaryEnabled = timerPack && runtime->timer().status() != TimerStatus::idle;
        running = timerPack && runtime->timer().status() == TimerStatus::running;
    } else if (light) {
        secondaryEnabled = timer.status() != TimerStatus::idle;
        running = timer.status() == TimerStatus::running;
    } else if (breathing) {
        const auto session = vida_->session().status();
        secondaryEnabled = session == BreathingStatus::running || session == BreathingStatus::paused;
        running = session == BreathingStatus::running;
    }
    if (personal) running = false;

    // Only the game has a primary action of its own in the shared quick actions.
    const bool hasPrimaryAbility = ability && ability->kind() == Kind::snake;
    panel.controls->update(who, quickPrimaryTitle(), status, running, secondary, secondaryEnabled, hasPrimaryAbility,
                           atTryFocus(*onboarding_));
}

// The built-in characters come first, then a title from the ability, then the pack runtime's own
// title. An ability that returns no title leaves the choice to the runtime, and a character that
// none of these knows gets "Settings".
std::string AppController::quickPrimaryTitle() const {
    const std::string character = active();
    if (character == CharacterID::focusLight)
        return ZozedTimerPresentation(timerSession_.timer.phase(), timerSession_.timer.status(), std::nullopt)
            .primaryTitle;
    if (character == CharacterID::breathingGuide) return breathingPrimaryTitle(*vida_);
    if (character == CharacterID::personalIntern) return "Talk";
    // The titles of characters with their own surface only show in the context menu.
    if (const auto* ability = characterAbility(manifestRuntimes_, character))
        if (auto title = ability->quickPrimaryTitle()) return *title;
    if (const auto pack = manifestRuntimes_.find(character); pack != manifestRuntimes_.end())
        return pack->second->primaryTitle();
    return "Settings";
}

// Places the active character's bubble beside its artwork and returns whether there was room. It
// does not show a hidden bubble, but it hides a visible one that no longer fits.
bool AppController::anchorQuickActions() {
    const std::string character = active();
    auto& panel = actionsPanel(character);
    const auto place = geometry(character);
    Rect artwork = place.artwork;
    if (character == CharacterID::personalIntern && intern_) {
        // The intern's frame replaces the general artwork only when he reports one; otherwise the
        // geometry's artwork stands.
        if (const auto frame = intern_->bubbleArtworkFrame()) artwork = *frame;
    } else if (const auto pack = manifestRuntimes_.find(character); pack != manifestRuntimes_.end()) {
        artwork = pack->second->layout().visible;
    }
    // The artwork is measured within the character's frame, while the placement works in screen
    // coordinates. With a frame starting at x 500 and artwork at x 20 with width 80, the rectangle
    // starts at 520 and ends at 600. The face line below is shifted in the same way.
    const Rect onScreen(place.frame.minX() + artwork.minX(), place.frame.minY() + artwork.minY(), artwork.width(),
                        artwork.height());
    const double faceY = place.frame.minY() + place.faceY;
    const auto* ability = characterAbility(manifestRuntimes_, character);
    const Size size = ability && ability->kind() == Kind::meter ? meterPanelSize : sharedPanelSize;
    const auto obstacles = attachmentObstacles(character);
    const auto placement = BubblePlacement::resolve(onScreen, faceY, visibleFrame(place.frame), size, pointerOffset,
                                                    size.width, bubbleGap, obstacles);
    if (!placement.canPresent) {
        // updateQuickActions skips a hidden bubble, so once hidden here it stays closed until it
        // is presented again, even if room returns.
        panel.orderOut();
        return false;
    }
    panel.positionPointer(placement.pointerOnLeft, placement.pointerY);
    // This runs again on every update while the bubble is open, so an unchanged frame is not set
    // again.
    if (panel.frame() != placement.frame) panel.setFrame(placement.frame);
    return true;
}

// Keeps what stands beside the active character in step with it: the ability follows, the notice
// and the tutorial are anchored again, and an open surface is moved along or dismissed.
void AppController::updateQuickActions() {
    const std::string character = active();
    // When one of these fails, for instance while a character is being dragged, an open surface is
    // dismissed and not merely left unmoved.
    const bool allowed = host_ && host_->isVisible() && !isDragging() && !env_.application.isHidden();

    auto* ability = characterAbility(manifestRuntimes_, character);
    if (ability) {
        const auto* panel = actionsPanelIfMade(character);
        ability->quickActionsVisible(panel && panel->isVisible());
        ability->followCharacter();
    }
    // A character that has left the desktop has nothing for a bubble to stand beside, so this
    // comes before any anchoring.
    if (!host_ || !host_->onScreen().contains(character)) {
        dismissQuickActions();
        return;
    }
    // The notice bubble and the tutorial belong to the host's focused character. Under as() this
    // method can run for another one, which must not pull them over to itself.
    if (host_->activeID() == character) {
        anchorControlBubble();
        scheduleControlNotice();
        onboarding_->anchor();
    }

    // An open surface of the character's own stays beside it while allowed; otherwise the shared quick actions.
    const auto keep = [&](auto&& reanchor) {
        if (allowed) {
            reanchor();
        } else {
            dismissQuickActions();
        }
    };
    // An open surface of its own ends the update here, so the shared bubble is not refreshed or
    // placed for that character.
    if (ability && ability->hasOwnSurface() && ability->panelOpen()) return keep([&] { ability->anchorPanel(); });

    if (!actionsPanel(character).isVisible()) return;
    keep([&] {
        refreshQuickActions();
        anchorQuickActions();
    });
}

// Closes whatever the active character has open and is harmless when nothing is. It uses the
// lookup that makes no bubble, because dismissAllActions calls it for characters that may never
// have had one.
void AppController::dismissQuickActions() {
    const std::string character = active();
    if (auto* panel = actionsPanelIfMade(character)) panel->orderOut();
    if (auto* ability = characterAbility(manifestRuntimes_, character)) {
        ability->quickActionsVisible(false);
        ability->quickActionsPresented(false);
        ability->dismissPanel();
    }
    // Undoes what presentQuickActions set for the guide. The display is redrawn at once so that
    // the guidance returns together with the closing.
    if (character == CharacterID::breathingGuide && vida_->guidanceSuppressed) {
        vida_->guidanceSuppressed = false;
        vida_->updateDisplay(env_.clock.now());
    }
}

// Goes through the whole catalogue, not just the characters on screen; as() gives
// dismissQuickActions its character each time.
void AppController::dismissAllActions() {
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
    for (const auto& entry : env_.characters.allCases())
        as(entry.id, [this] { dismissQuickActions(); });
}

// The user's own closing, as opposed to dismissQuickActions, which is silent. The tutorial hears
// of it even when nothing turns out to be open.
void AppController::closeQuickActionsFromUser() {
    onboarding_->send(TutorialEvent::startedOrClosed);
    const std::string character = active();
    const auto* ability = characterAbility(manifestRuntimes_, character);
    // Has to be known before the dismissal, since the closing sound is only for something that was
    // really open.
    const bool open =
        actionsPanel(character).isVisible() || (ability && ability->hasOwnSurface() && ability->panelOpen());
    if (!open) return;
    dismissQuickActions();
    playInterfaceSound(InterfaceSoundCue::close, false);
}

// Carries out the first button for the active character. QuickActionRoute decides from the subject
// alone, and the switch only performs its decision. A switched-off character is part of that
// decision and ends in its notice.
void AppController::quickPrimaryAction() {
    using QuickActionRoute::Primary;
    const std::string character = active();
    const auto subject = quickActionSubject(character);
    const auto route = QuickActionRoute::primary(subject);
    // Some routes need the characters in view, so a hidden collection is shown before the action
    // runs.
    if (QuickActionRoute::primaryShowsCollection(subject)) {
        if (host_) host_->setVisible(true);
        startPointerTimer();
    }
    switch (route) {
    case Primary::controlNotice: presentControlNotice(); return;
    case Primary::dancerToggle:
        if (auto* ability = characterAbility(manifestRuntimes_, character)) ability->performQuickPrimary();
        return;
    case Primary::presentOwnSurface: presentQuickActions(true); return;
    case Primary::focusLight: primaryAction(); return;
    case Primary::breathingGuide:
        // Starting a session closes the bubble so the guide's own cue can show; pausing leaves it open.
        if (!vida_->session().isRunning()) dismissQuickActions();
        // The dismissal above has to come first: it clears guidanceSuppressed, which would
        // otherwise still hold back the cue of the session that starts here.
        vida_->primary();
        refreshQuickActions();
        refreshMenu();
        return;
    case Primary::talk:
        // Talking and typing take the same steps and differ only in the flag given to
        // openControls: false here, true for the "Type" button.
        prepareForControls();
        if (host_) host_->setVisible(true);
        startPointerTimer();
        if (intern_) intern_->openControls(false);
        return;
    case Primary::snakePlay:
        // The bubble is closed before the game starts; nothing is refreshed afterwards because
        // nothing is left open to show it.
        dismissQuickActions();
        if (auto* ability = characterAbility(manifestRuntimes_, character)) ability->performQuickPrimary();
        return;
    case Primary::packPrimary:
        if (const auto pack = manifestRuntimes_.find(character); pack != manifestRuntimes_.end())
            pack->second->performPrimaryAction();
        // The action may have changed the title, the status and whether "Reset" is enabled, so the
        // bubble and the menus are both brought up to date.
        refreshQuickActions();
        refreshMenu();
        return;
    case Primary::openSettings: openLibrary(); return;
    }
}

// The counterpart of quickPrimaryAction for the second button, routed in the same way from the
// same subject.
void AppController::quickSecondaryAction() {
    using QuickActionRoute::Secondary;
    const std::string character = active();
    switch (QuickActionRoute::secondary(quickActionSubject(character))) {
    case Secondary::controlNotice: presentControlNotice(); return;
    case Secondary::focusLightReset: resetSession(); return;
    case Secondary::breathingGuideEnd:
        // The bubble stays open after the session ends, so its status and buttons have to be
        // refreshed here.
        vida_->end();
        refreshQuickActions();
        refreshMenu();
        return;
    case Secondary::type:
        prepareForControls();
        if (host_) host_->setVisible(true);
        startPointerTimer();
        if (intern_) intern_->openControls(true);
        return;
    case Secondary::packReset:
        if (const auto pack = manifestRuntimes_.find(character); pack != manifestRuntimes_.end()) pack->second->reset();
        refreshQuickActions();
        refreshMenu();
        return;
    }
}

// No route is consulted here, so the method checks for itself that the character is switched on. A
// switched-off one ignores the request without showing its notice.
void AppController::zeredoNextTrack() {
    const std::string character = active();
    if (!control_->config().isEnabled(character)) return;
    if (auto* ability = characterAbility(manifestRuntimes_, character)) ability->nextTrack();
}

// Collects the screen rectangles that a character's bubble has to avoid. The character's own frame
// and windows are left out, or its bubble would try to avoid itself. With two others on the
// desktop, one of them with an open bubble, the result has three rectangles, plus attached windows
// and the notice. A hidden collection gives none.
std::vector<Rect> AppController::attachmentObstacles(const std::string& characterID) const {
    std::vector<Rect> obstacles;
    if (!host_ || !host_->isVisible()) return obstacles;
    for (const auto& other : host_->onScreen().ids()) {
        // An identifier that the catalogue does not know is passed over before its geometry is
        // asked for.
        if (other == characterID || !env_.characters.contains(other)) continue;
        obstacles.push_back(geometry(other).frame);
        if (const auto* panel = actionsPanelIfMade(other); panel && panel->isVisible())
            obstacles.push_back(panel->frame());
        // These pointers are borrowed from their owners and used only within this pass of the
        // loop. Each window in the list counts as an obstacle, with no test of its visibility
        // here.
        std::vector<PanelWindow*> attached;
        if (other == CharacterID::breathingGuide) {
            attached = vida_->attachmentWindows();
        } else if (other == CharacterID::personalIntern) {
            if (intern_) attached = intern_->attachmentWindows();
        } else if (const auto pack = manifestRuntimes_.find(other); pack != manifestRuntimes_.end()) {
            if (const auto* ability = pack->second->ability()) attached = ability->attachmentWindows();
        }
        for (const auto* window : attached)
            obstacles.push_back(window->frame());
    }
    // The notice bubble stands beside the focused character; everyone else keeps clear of it.
    if (host_->activeID() != characterID && controlBubble_->isVisible())
        obstacles.push_back(controlBubble_->panel().frame());
    return obstacles;
}

} // namespace quillabode
