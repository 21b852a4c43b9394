// Quick actions: one bubble per character, where its buttons lead, when it may stay open beside its
// character, and which screen areas the bubbles keep clear of.
#include "App/QuickActions.hpp"

#include "App/AppEnvironment.hpp"
#include "App/CharacterAbility.hpp"
#include "Audio/InterfaceSoundCue.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/BubblePlacement.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Dodi/DodiUsageContent.hpp"
#include "Dodi/DodiUsagePanelView.hpp"
#include "Foundation/Clock.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Host/CharacterHost.hpp"
#include "Intern/InternRuntime.hpp"
#include "NowPlaying/ZeredoPlayerControls.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/OnboardingController.hpp"
#include "Settings/TutorialTimerSession.hpp"

namespace quillabode {

using QuickActionRoute::Kind;

namespace {

const Size sharedPanelSize{246, 160};
const Size meterPanelSize{272, 228};
/// The bubble's lower edge stands this far below the face line, unless the screen's edges push it.
constexpr double pointerOffset = 116;
constexpr double bubbleGap = 8;

/// The tutorial holds the desktop while it has a step or offers the move into an applications folder.
bool tutorialActive(const OnboardingController& onboarding) {
    const auto state = onboarding.state();
    return (state && state->step) || onboarding.showsInstallPrompt();
}

} // namespace

QuickActions::QuickActions(Context context) : ctx_(std::move(context)), lifetime_(this) {}

QuickActions::~QuickActions() {
    // A bubble that reports its dismissal while going away finds quick actions gone.
    lifetime_.end();
}

bool QuickActions::atTryFocus() const {
    const auto state = ctx_.onboarding.state();
    return state && state->step == TutorialStep::tryFocus;
}

bool QuickActions::anyVisible() const {
    for (const auto& [id, made] : panels_)
        if (made && made->isVisible()) return true;
    return false;
}

QuickActionsPanel* QuickActions::panelIfMade(const std::string& characterID) const {
    const auto panel = panels_.find(characterID);
    return panel == panels_.end() ? nullptr : panel->second.get();
}

QuickActionsPanel& QuickActions::panel(const std::string& characterID) {
    auto& panel = panels_[characterID];
    if (!panel) panel = makePanel(characterID);
    return *panel;
}

std::unique_ptr<QuickActionsPanel> QuickActions::makePanel(const std::string& characterID) {
    auto made = std::make_unique<QuickActionsPanel>();
    auto& controls = *made->controls;
    const std::string id = characterID;
    controls.onPrimary = lifetime_.weakly([id](QuickActions& self) {
        self.ctx_.focus(id);
        self.primaryAction();
    });
    controls.onSecondary = lifetime_.weakly([id](QuickActions& self) {
        self.ctx_.focus(id);
        self.secondaryAction();
    });
    controls.onSettings = lifetime_.weakly([id](QuickActions& self) {
        self.ctx_.focus(id);
        // At the tutorial's try-focus step the button reads "Skip".
        if (self.atTryFocus()) {
            self.ctx_.onboarding.send(TutorialEvent::skip);
            self.dismiss();
        } else {
            self.ctx_.openLibrary();
        }
    });
    controls.onClose = lifetime_.weakly([id](QuickActions& self) { self.ctx_.as(id, [&] { self.closeFromUser(); }); });
    made->onDismiss = lifetime_.weakly([id](QuickActions& self) {
        // At the tutorial's try-focus step the bubble is the tutorial's card: it stays when another window takes
        // the keyboard, as the card does at every other step.
        if (self.atTryFocus()) return;
        self.ctx_.as(id, [&] { self.dismiss(); });
    });
    made->onDodiSessions = lifetime_.weakly([id](QuickActions& self, QWidget* anchor) {
        self.ctx_.as(id, [&] {
            if (auto* usage = abilityPart<DodiUsageContent>(self.ctx_.manifestRuntimes, self.ctx_.active()))
                usage->showSessionsMenu(anchor);
        });
    });
    return made;
}

QuickActionRoute::Subject QuickActions::routeSubject(const std::string& characterID) const {
    QuickActionRoute::Subject subject;
    subject.enabled = ctx_.control.config().isEnabled(characterID);
    if (characterID == CharacterID::focusLight) {
        subject.kind = Kind::focusLight;
    } else if (characterID == CharacterID::breathingGuide) {
        subject.kind = Kind::breathingGuide;
    } else if (characterID == CharacterID::personalIntern) {
        subject.kind = Kind::personalIntern;
    } else if (const auto pack = ctx_.manifestRuntimes.find(characterID); pack != ctx_.manifestRuntimes.end()) {
        subject.usesTimer = pack->second->usesTimer();
        const auto* ability = pack->second->ability();
        subject.kind = ability ? ability->kind() : Kind::pack;
    }
    return subject;
}

void QuickActions::open() {
    ctx_.launchMoment.stopConfetti();
    ctx_.launchMoment.orderOut();
    // A switched-off character answers with its notice.
    if (!ctx_.control.config().isEnabled(ctx_.active())) {
        ctx_.presentControlNotice();
        return;
    }
    ctx_.controlBubble.hide();
    if (ctx_.onboarding.send(TutorialEvent::clicked)) return;
    present(true);
}

void QuickActions::present(bool feedback) {
    ctx_.launchMoment.stopConfetti();
    ctx_.launchMoment.orderOut();
    const std::string character = ctx_.active();
    if (!ctx_.control.config().isEnabled(character)) {
        ctx_.presentControlNotice();
        return;
    }
    // During the tutorial only its try-focus step opens quick actions.
    if (tutorialActive(ctx_.onboarding) && !atTryFocus()) return;

    auto* ability = characterAbility(ctx_.manifestRuntimes, character);
    // A character with a surface of its own presents that instead of the shared quick actions.
    auto* own = ability && ability->hasOwnSurface() ? ability : nullptr;
    const bool wasVisible = own ? own->panelOpen() : panel(character).isVisible();

    // The settings window goes, and with it whatever stood open for the character: presenting again reopens it.
    ctx_.prepareForSettings();
    // The meter's settings pane is no longer looked at once the quick actions show.
    ctx_.closeLibrary();
    if (host()) host()->setVisible(true);
    ctx_.startPointerTimer();

    const bool sound = feedback && !wasVisible;
    if (own) {
        const bool presented = own->present();
        ctx_.refreshMenu();
        if (sound && presented) ctx_.playSound(InterfaceSoundCue::open);
        return;
    }

    auto& bubble = panel(character);
    refresh();
    if (!anchor()) return;
    ctx_.refreshMenu();
    const bool suppressGuidance = character == CharacterID::breathingGuide;
    if (ctx_.vida.guidanceSuppressed != suppressGuidance) {
        ctx_.vida.guidanceSuppressed = suppressGuidance;
        ctx_.vida.updateDisplay(ctx_.env.clock.now());
    }
    bubble.makeKeyAndOrderFront();
    if (ability) ability->quickActionsVisible(true);
    bubble.focusContent();
    if (ability) ability->quickActionsPresented(true);
    if (sound) ctx_.playSound(InterfaceSoundCue::open);
}

bool QuickActions::anchor() {
    const std::string character = ctx_.active();
    auto& bubble = panel(character);
    const auto place = ctx_.geometry(character);
    Rect artwork = place.artwork;
    if (character == CharacterID::personalIntern && ctx_.intern) {
        if (const auto frame = ctx_.intern->bubbleArtworkFrame()) artwork = *frame;
    } else if (const auto pack = ctx_.manifestRuntimes.find(character); pack != ctx_.manifestRuntimes.end()) {
        artwork = pack->second->layout().visible;
    }
    const Rect onScreen(place.frame.minX() + artwork.minX(), place.frame.minY() + artwork.minY(), artwork.width(),
                        artwork.height());
    const double faceY = place.frame.minY() + place.faceY;
    const auto* ability = characterAbility(ctx_.manifestRuntimes, character);
    const Size size = ability && ability->kind() == Kind::meter ? meterPanelSize : sharedPanelSize;
    const auto obstacles = attachmentObstacles(character);
    const auto placement = BubblePlacement::resolve(onScreen, faceY, ctx_.visibleFrame(place.frame), size,
                                                    pointerOffset, size.width, bubbleGap, obstacles);
    if (!placement.canPresent) {
        bubble.orderOut();
        return false;
    }
    bubble.positionPointer(placement.pointerOnLeft, placement.pointerY);
    if (bubble.frame() != placement.frame) bubble.setFrame(placement.frame);
    return true;
}

void QuickActions::update() {
    const std::string character = ctx_.active();
    const bool allowed = host() && host()->isVisible() && !ctx_.isDragging() && !ctx_.env.application.isHidden();

    auto* ability = characterAbility(ctx_.manifestRuntimes, character);
    if (ability) {
        const auto* panel = panelIfMade(character);
        ability->quickActionsVisible(panel && panel->isVisible());
        ability->followCharacter();
    }
    if (!host() || !host()->onScreen().contains(character)) {
        dismiss();
        return;
    }
    if (host()->activeID() == character) {
        ctx_.anchorControlBubble();
        ctx_.scheduleControlNotice();
        ctx_.onboarding.anchor();
    }

    // An open surface of the character's own stays beside it while allowed; otherwise the shared quick actions.
    const auto keep = [&](auto&& reanchor) {
        if (allowed) {
            reanchor();
        } else {
            dismiss();
        }
    };
    if (ability && ability->hasOwnSurface() && ability->panelOpen()) return keep([&] { ability->anchorPanel(); });

    // A bubble never opened is not made here only to be found closed.
    if (const auto* bubble = panelIfMade(character); !bubble || !bubble->isVisible()) return;
    keep([&] {
        refresh();
        anchor();
    });
}

void QuickActions::dismiss() {
    const std::string character = ctx_.active();
    if (auto* panel = panelIfMade(character)) panel->orderOut();
    if (auto* ability = characterAbility(ctx_.manifestRuntimes, character)) {
        ability->quickActionsVisible(false);
        ability->quickActionsPresented(false);
        ability->dismissPanel();
    }
    if (character == CharacterID::breathingGuide && ctx_.vida.guidanceSuppressed) {
        ctx_.vida.guidanceSuppressed = false;
        ctx_.vida.updateDisplay(ctx_.env.clock.now());
    }
}

void QuickActions::dismissAll() {
    ctx_.launchMoment.stopConfetti();
    ctx_.launchMoment.orderOut();
    for (const auto& entry : ctx_.env.characters.allCases())
        ctx_.as(entry.id, [this] { dismiss(); });
}

void QuickActions::closeFromUser() {
    ctx_.onboarding.send(TutorialEvent::startedOrClosed);
    const std::string character = ctx_.active();
    const auto* ability = characterAbility(ctx_.manifestRuntimes, character);
    const auto* bubble = panelIfMade(character);
    const bool open = (bubble && bubble->isVisible()) || (ability && ability->hasOwnSurface() && ability->panelOpen());
    if (!open) return;
    dismiss();
    ctx_.playSound(InterfaceSoundCue::close);
}

void QuickActions::primaryAction() {
    using QuickActionRoute::Primary;
    const std::string character = ctx_.active();
    const auto subject = routeSubject(character);
    const auto route = QuickActionRoute::primary(subject);
    if (QuickActionRoute::primaryShowsCollection(subject)) {
        if (host()) host()->setVisible(true);
        ctx_.startPointerTimer();
    }
    switch (route) {
    case Primary::controlNotice: ctx_.presentControlNotice(); return;
    case Primary::dancerToggle:
        if (auto* ability = characterAbility(ctx_.manifestRuntimes, character)) ability->performQuickPrimary();
        return;
    case Primary::presentOwnSurface: present(true); return;
    case Primary::focusLight: ctx_.focusLightPrimary(); return;
    case Primary::breathingGuide:
        // Starting a session closes the bubble so the guide's own cue can show; pausing leaves it open, and so
        // does a session file that cannot be read: no session starts, and the bubble's state line says why.
        if (!ctx_.vida.session().isRunning() && ctx_.vida.sessionRead()) dismiss();
        ctx_.vida.primary();
        refresh();
        ctx_.refreshMenu();
        return;
    case Primary::talk:
        ctx_.prepareForControls();
        if (host()) host()->setVisible(true);
        ctx_.startPointerTimer();
        if (ctx_.intern) ctx_.intern->openControls(false);
        return;
    case Primary::snakePlay:
        // The game takes the keyboard straight from the quick actions, which the game closes once it has it.
        // Closed any sooner, they would leave the keyboard to the window manager, which may hand it to another
        // application's window; the game then hides and pauses as this application goes inactive.
        if (auto* ability = characterAbility(ctx_.manifestRuntimes, character)) {
            ability->performQuickPrimary();
            if (ability->hasGameWindow()) return;
        }
        dismiss();
        return;
    case Primary::packPrimary:
        if (const auto pack = ctx_.manifestRuntimes.find(character); pack != ctx_.manifestRuntimes.end())
            pack->second->performPrimaryAction();
        refresh();
        ctx_.refreshMenu();
        return;
    case Primary::openSettings: ctx_.openLibrary(); return;
    }
}

void QuickActions::secondaryAction() {
    using QuickActionRoute::Secondary;
    const std::string character = ctx_.active();
    switch (QuickActionRoute::secondary(routeSubject(character))) {
    case Secondary::controlNotice: ctx_.presentControlNotice(); return;
    case Secondary::focusLightReset: ctx_.focusLightReset(); return;
    case Secondary::breathingGuideEnd:
        ctx_.vida.end();
        refresh();
        ctx_.refreshMenu();
        return;
    case Secondary::type:
        ctx_.prepareForControls();
        if (host()) host()->setVisible(true);
        ctx_.startPointerTimer();
        if (ctx_.intern) ctx_.intern->openControls(true);
        return;
    case Secondary::packReset:
        if (const auto pack = ctx_.manifestRuntimes.find(character); pack != ctx_.manifestRuntimes.end())
            pack->second->reset();
        refresh();
        ctx_.refreshMenu();
        return;
    }
}

void QuickActions::nextTrack() {
    const std::string character = ctx_.active();
    if (!ctx_.control.config().isEnabled(character)) return;
    if (auto* player = abilityPart<ZeredoPlayerControls>(ctx_.manifestRuntimes, character)) player->nextTrack();
}

std::vector<Rect> QuickActions::attachmentObstacles(const std::string& characterID) const {
    std::vector<Rect> obstacles;
    if (!host() || !host()->isVisible()) return obstacles;
    for (const auto& other : host()->onScreen().ids()) {
        if (other == characterID || !ctx_.env.characters.contains(other)) continue;
        obstacles.push_back(ctx_.geometry(other).frame);
        if (const auto* panel = panelIfMade(other); panel && panel->isVisible()) obstacles.push_back(panel->frame());
        std::vector<PanelWindow*> attached;
        if (other == CharacterID::breathingGuide) {
            attached = ctx_.vida.attachmentWindows();
        } else if (other == CharacterID::personalIntern) {
            if (ctx_.intern) attached = ctx_.intern->attachmentWindows();
        } else if (const auto pack = ctx_.manifestRuntimes.find(other); pack != ctx_.manifestRuntimes.end()) {
            if (const auto* ability = pack->second->ability()) attached = ability->attachmentWindows();
        }
        for (const auto* window : attached)
            obstacles.push_back(window->frame());
    }
    // The notice bubble stands beside the focused character; everyone else keeps clear of it.
    if (host()->activeID() != characterID && ctx_.controlBubble.isVisible())
        obstacles.push_back(ctx_.controlBubble.panel().frame());
    return obstacles;
}

} // namespace quillabode
