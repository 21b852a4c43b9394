// What a quick-actions bubble shows: the character's name and state, and the titles of its buttons.
#include "App/QuickActions.hpp"

#include "App/AppEnvironment.hpp"
#include "App/CharacterAbility.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Dodi/DodiUsageContent.hpp"
#include "Dodi/DodiUsagePanelView.hpp"
#include "Foundation/Clock.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Settings/TutorialTimerSession.hpp"

namespace quillabode {

using QuickActionRoute::Kind;

namespace {

// A read problem outranks the session itself, so its text replaces any phase or pause wording.
// While running, the text is the title of the phase the session is in at `now`, so it goes stale
// unless refresh() is called again as time passes. Only idle leaves the switch and reaches the
// closing line.
std::string breathingStatus(const VidaController& vida, Date now) {
    if (auto problem = vida.sessionProblem()) return *problem;
    const auto session = vida.session();
    switch (session.status()) {
    case BreathingStatus::running: return std::string(title(session.phase(now)));
    case BreathingStatus::paused: return "Paused";
    case BreathingStatus::completed: return vida.stateDescription();
    case BreathingStatus::idle: break;
    }
    return "At your pace";
}

// The default takes in idle and completed alike, so a finished session offers "Begin" again.
std::string breathingPrimaryTitle(const VidaController& vida) {
    switch (vida.session().status()) {
    case BreathingStatus::running: return "Pause";
    case BreathingStatus::paused: return "Resume";
    default: return "Begin";
    }
}

} // namespace

// Rebuilds the active character's bubble from current state and makes the bubble if there is none,
// which is why update() first asks panelIfMade(). It neither places nor shows the bubble:
// present() calls anchor() and orders it front afterwards.
void QuickActions::refresh() {
    const std::string character = ctx_.active();
    auto& bubble = panel(character);
    QuickActionsView::Character who;
    who.id = character;
    if (const auto entry = ctx_.env.characters.find(character)) who.name = entry->name;
    const auto pack = ctx_.manifestRuntimes.find(character);
    const ManifestCharacterController* runtime = pack == ctx_.manifestRuntimes.end() ? nullptr : pack->second.get();
    // A pack's manifest has the last word on the name, replacing the catalog's, and is the only
    // source of an accent here.
    if (runtime) {
        const auto& manifest = runtime->character().manifest();
        who.name = manifest.name;
        who.fromPack = true;
        who.usesTimer = runtime->usesTimer();
        who.accent = Color{manifest.accent.red, manifest.accent.green, manifest.accent.blue, 1};
    }

    auto* ability = characterAbility(ctx_.manifestRuntimes, character);
    // On a first present() the bubble is not yet on screen, so the ability hears false here and
    // true once present() has ordered it front.
    if (ability) ability->quickActionsVisible(bubble.isVisible());
    // Usage content takes the place of the shared controls, so status, titles and buttons below
    // are not worked out for it.
    if (auto* usage = abilityPart<DodiUsageContent>(ability)) {
        bubble.showDodiContent(true);
        usage->updateUsagePanel(*bubble.dodiContent, who);
        return;
    }
    bubble.showDodiContent(false);

    const auto& timer = ctx_.timerSession.timer;
    const bool light = character == CharacterID::focusLight;
    const bool breathing = character == CharacterID::breathingGuide;
    const bool personal = character == CharacterID::personalIntern;
    const bool timerPack = runtime && runtime->usesTimer();

    std::string status = "Here to help";
    // Why a timer or session cannot be read or saved is the one status the bubble gives room to read whole.
    bool statusIsProblem = false;
    // The runtime is asked before the fixed characters. The intern, when it has no runtime, keeps
    // "Here to help", as does a character that matches no branch.
    if (runtime) {
        status = runtime->status();
        statusIsProblem = runtime->timerProblem().has_value();
    } else if (light) {
        status = ctx_.zozedTimerProblem.value_or(
            ZozedTimerPresentation(timer.phase(), timer.status(), ctx_.zozedPauseReason).statusTitle);
        statusIsProblem = ctx_.zozedTimerProblem.has_value();
    } else if (breathing) {
        status = breathingStatus(ctx_.vida, ctx_.env.clock.now());
        statusIsProblem = ctx_.vida.sessionProblem().has_value();
    }

    // Stays empty for a pack without a timer, and update() is then handed no secondary title.
    std::optional<std::string> secondary;
    if (light || timerPack) {
        secondary = "Reset";
    } else if (breathing) {
        secondary = "End";
    } else if (personal) {
        secondary = "Type";
    }

    bool secondaryEnabled = false;
    bool running = false;
    if (personal) {
        secondaryEnabled = true;
    } else if (runtime) {
        // timerPack comes first so that the timer of a pack that uses none is not asked. A timer
        // that is neither idle nor running, such as a paused one, gives an enabled "Reset" with
        // running false.
        secondaryEnabled = timerPack && runtime->timer().status() != TimerStatus::idle;
        running = timerPack && runtime->timer().status() == TimerStatus::running;
    } else if (light) {
        secondaryEnabled = timer.status() != TimerStatus::idle;
        running = timer.status() == TimerStatus::running;
    } else if (breathing) {
        const auto session = ctx_.vida.session().status();
        // An idle or completed session has nothing to end, so "End" is disabled then.
        secondaryEnabled = session == BreathingStatus::running || session == BreathingStatus::paused;
        running = session == BreathingStatus::running;
    }
    if (personal) running = false;

    // Only the game has a primary action of its own in the shared quick actions.
    const bool hasPrimaryAbility = ability && ability->kind() == Kind::snake;
    bubble.controls->update(who, primaryTitle(), status, running, secondary, secondaryEnabled, hasPrimaryAbility,
                            atTryFocus(), statusIsProblem);
}

// Reads the active character afresh, so it agrees with refresh() only while both run under the
// same active character. The fixed characters are settled first, then the ability's title, then
// the pack's own. An ability that gives no title falls through to its pack, and "Settings" is left
// for a character with no runtime.
std::string QuickActions::primaryTitle() const {
    const std::string character = ctx_.active();
    if (character == CharacterID::focusLight)
        return ZozedTimerPresentation(ctx_.timerSession.timer.phase(), ctx_.timerSession.timer.status(), std::nullopt)
            .primaryTitle;
    if (character == CharacterID::breathingGuide) return breathingPrimaryTitle(ctx_.vida);
    if (character == CharacterID::personalIntern) return "Talk";
    // The titles of characters with their own surface only show in the context menu.
    if (const auto* ability = characterAbility(ctx_.manifestRuntimes, character))
        if (auto title = ability->quickPrimaryTitle()) return *title;
    if (const auto pack = ctx_.manifestRuntimes.find(character); pack != ctx_.manifestRuntimes.end())
        return pack->second->primaryTitle();
    return "Settings";
}

} // namespace quillabode
