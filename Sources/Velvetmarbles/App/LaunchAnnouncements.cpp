// Launch announcements: one a run, when the configuration holds a launch for an installed character and
// nothing else has the user's attention; its buttons follow the collection while it is open.
#include "App/ControlNotices.hpp"

#include "App/AppEnvironment.hpp"
#include "App/CharacterAbility.hpp"
#include "App/QuickActions.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Foundation/Clock.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Host/CharacterHost.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/ReduceMotion.hpp"
#include "Platform/Workspace.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

namespace {

/// Characters that are never announced, whatever the configuration lists.
const std::set<std::string> neverAnnounced{"zavo", CharacterID::personalIntern};

} // namespace

// The keys of the runtime map are the installed set, so a character without a controlled runtime
// does not count.
std::set<std::string> ControlNotices::installedCharacters() const {
    std::set<std::string> ids;
    for (const auto& [id, runtime] : ctx_.controlledRuntimes)
        ids.insert(id);
    return ids;
}

// A character already on screen passes even when the collection is full; without a host nothing
// can be brought out.
bool ControlNotices::canBringOut(const std::string& characterID) const {
    return host() && (host()->onScreen().contains(characterID) || !host()->onScreen().isFull());
}

bool ControlNotices::sessionPanelOpen() const {
    if (ctx_.quickActions.anyVisible()) return true;
    if (ctx_.intern && ctx_.intern->controlsAreVisible()) return true;
    for (const auto& [id, runtime] : ctx_.manifestRuntimes)
        if (abilityPanelOpen(ctx_.manifestRuntimes, id)) return true;
    // For the breathing guide a running session counts as an open panel, but only while the
    // character is on screen.
    return host() && host()->onScreen().contains(CharacterID::breathingGuide) && ctx_.vida.soundState().sessionRunning;
}

// Asks the history the same question as scheduleLaunchMoment(), but with the delay taken as over
// and nothing in the way. It therefore stays true while an announcement is merely held back.
bool ControlNotices::hasPendingLaunchMoment() const {
    const auto& config = ctx_.control.config();
    if (config.launches.empty()) return false;
    // The delay, the tutorial and open panels only decide when; news waits for the launch meanwhile.
    return launchHistory_
        .next(config, installedCharacters(), neverAnnounced, ctx_.appVersion(), LaunchHistory::delay, false, false)
        .has_value();
}

// Both the entry point and the body of its own one-second timer: each call checks again whether
// the announcement can show now. Once nothing is pending or something was shown, it cancels the
// timer, and a later call can start it again.
void ControlNotices::scheduleLaunchMoment() {
    if (!ready_ || launchHistory_.hasShownThisRun() || hasShownLaunchNews_ || !hasPendingLaunchMoment()) {
        launchMomentTimer_.cancel();
        return;
    }
    // The check keeps a single timer, since every tick comes through here too.
    if (!launchMomentTimer_.isActive())
        launchMomentTimer_ =
            ctx_.env.scheduler.every(1.0, lifetime_.weakly([](ControlNotices& self) { self.scheduleLaunchMoment(); }));
    // From here to the show call, each early return leaves the timer running, so a hidden
    // collection, an open menu or another window only postpones the announcement to a later
    // second.
    if (!host() || !host()->isVisible() || ctx_.env.application.isHidden() || ctx_.menuOpen()) return;
    if (ctx_.settingsVisible() || ctx_.bubble.isVisible() || notice()) return;

    const auto state = ctx_.onboarding.state();
    const bool onboarding = (state && state->step) || ctx_.onboarding.showsInstallPrompt();
    const auto& config = ctx_.control.config();
    // This time the real uptime since launch, the tutorial and the open panels count, so the
    // history may hold back a launch that is pending.
    const auto launch = launchHistory_.next(config, installedCharacters(), neverAnnounced, ctx_.appVersion(),
                                            ctx_.env.clock.uptime() - launchedAt_, onboarding, sessionPanelOpen());
    if (!launch) return;
    const auto character = ctx_.env.characters.find(launch->character);
    if (!character) return;
    const auto page = launch->pageURL();
    if (!page) return;

    // Set before showing, because refreshLaunchActions() needs it to follow the character while
    // the announcement is open.
    launchMomentCharacter_ = launch->character;
    // The callbacks outlive this call, so they hold their own copies of the id and the address.
    const std::string id = launch->character;
    const std::string url = *page;
    ctx_.launchMoment.onPage = lifetime_.weakly([url](ControlNotices& self) {
        // The opener answers later; a desktop with nothing to open the page is told so in the announcement.
        self.ctx_.env.workspace.openURL(url, self.lifetime_.weakly([](ControlNotices& alive, bool opened) {
            if (!opened) alive.ctx_.launchMoment.showNote("No web browser could open the page.");
        }));
    });
    // Checks the configuration and the collection at the press, as both may have changed since the
    // announcement opened. A character switched off meanwhile gives false; one on screen is
    // selected, and otherwise the result is that of bringing it out.
    ctx_.launchMoment.onPrimary = lifetime_.weakly([id](ControlNotices& self) {
        if (!self.ctx_.control.config().isEnabled(id)) return false;
        if (self.host() && self.host()->onScreen().contains(id)) {
            self.ctx_.select(id);
            return true;
        }
        return self.ctx_.bringOut(id);
    });
    // Passed as a callable, so each call reads the three settings afresh; any one of them is
    // enough to reduce motion.
    auto reduceMotion = lifetime_.weakly([](ControlNotices& self) {
        return self.ctx_.env.reduceMotion.isOn() || self.ctx_.focusLightReducesMotion || self.ctx_.vida.reduceMotion();
    });
    // A failed show leaves the launch unmarked and the timer running, so the next tick tries
    // again.
    if (!ctx_.launchMoment.show(*launch, *character, canBringOut(id), reduceMotion)) return;
    launchHistory_.markShown(launch->id);
    launchMomentTimer_.cancel();
}

// While the character stays enabled and the app needs no update, only the buttons change, for
// instance when the collection fills up. Otherwise the announcement closes; its launch stays
// marked as shown.
void ControlNotices::refreshLaunchActions() {
    if (!ctx_.launchMoment.isVisible() || !launchMomentCharacter_) return;
    const auto& config = ctx_.control.config();
    if (config.isEnabled(*launchMomentCharacter_) && !config.requiresUpdate(ctx_.appVersion())) {
        ctx_.launchMoment.updateActions(canBringOut(*launchMomentCharacter_));
        return;
    }
    ctx_.launchMoment.stopConfetti();
    ctx_.launchMoment.orderOut();
}

} // namespace quillabode
