/*
 * Holds the tutorial's sentences and its transitions. An event is first tested as a way out, then
 * against the one event the current step waits for; any other event leaves the state as it is.
 * Once the step is none, events are refused and no surface is shown.
 */
#include "Settings/TutorialState.hpp"

namespace quillabode {

std::optional<TutorialStep> tutorialStepFromRaw(int raw) {
    // Checked before the cast, so the result is one of the named steps.
    if (raw < 1 || raw > 7) return std::nullopt;
    return static_cast<TutorialStep>(raw);
}

std::string_view text(TutorialStep step) {
    switch (step) {
    case TutorialStep::arrival: return "Hi, I'm Zozed. I keep focus.";
    case TutorialStep::click: return "Click me.";
    case TutorialStep::tryFocus: return "Start focus. I'll count down.";
    case TutorialStep::swap: return "Right-click to swap characters.";
    case TutorialStep::tuck: return "Hide me in the menu bar.";
    case TutorialStep::login: return "Start with your computer?";
    case TutorialStep::done: return "That's it. Back to work.";
    }
    return "";
}

bool TutorialState::send(TutorialEvent event, bool menuTracking) {
    if (!step) return false;
    // Escape with a menu open falls through to the switch, where no step waits for it, so the
    // tutorial stays.
    if (event == TutorialEvent::skip || (event == TutorialEvent::escape && !menuTracking)) {
        step.reset();
        return true;
    }
    std::optional<TutorialStep> next;
    bool moves = false;
    switch (*step) {
    // The comma sets next whether or not the event fits; it is used only when moves is true.
    case TutorialStep::arrival: moves = event == TutorialEvent::arrived, next = TutorialStep::click; break;
    case TutorialStep::click: moves = event == TutorialEvent::clicked, next = TutorialStep::tryFocus; break;
    case TutorialStep::tryFocus: moves = event == TutorialEvent::startedOrClosed, next = TutorialStep::swap; break;
    case TutorialStep::swap:
        moves = event == TutorialEvent::openedSwap;
        next = supportsTuck ? TutorialStep::tuck : TutorialStep::login;
        break;
    case TutorialStep::tuck: moves = event == TutorialEvent::tucked, next = TutorialStep::login; break;
    case TutorialStep::login: moves = event == TutorialEvent::answeredLogin, next = TutorialStep::done; break;
    // Here none is the real target: it ends the tutorial and still counts as a change.
    case TutorialStep::done: moves = event == TutorialEvent::finished, next = std::nullopt; break;
    }
    if (!moves) return false;
    step = next;
    return true;
}

TutorialSurface TutorialState::surface(bool menuTracking) const {
    if (!step || menuTracking) return TutorialSurface::none;
    if (*step == TutorialStep::tryFocus) return TutorialSurface::actions;
    return TutorialSurface::dialogue;
}

} // namespace quillabode
