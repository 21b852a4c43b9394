#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quillabode {

/// The first-run tutorial's steps, with their raw values 1...7.
enum class TutorialStep { arrival = 1, click = 2, tryFocus = 3, swap = 4, tuck = 5, login = 6, done = 7 };

inline constexpr std::array<TutorialStep, 7> allTutorialSteps{
    TutorialStep::arrival, TutorialStep::click, TutorialStep::tryFocus, TutorialStep::swap,
    TutorialStep::tuck,    TutorialStep::login, TutorialStep::done};
/// The step with a raw value; none outside 1...7.
std::optional<TutorialStep> tutorialStepFromRaw(int raw);
/// The step's sentence.
std::string_view text(TutorialStep step);

/// What moves the tutorial on.
enum class TutorialEvent {
    arrived,
    clicked,
    startedOrClosed,
    openedSwap,
    tucked,
    answeredLogin,
    finished,
    skip,
    escape
};

inline constexpr std::array<TutorialEvent, 9> allTutorialEvents{
    TutorialEvent::arrived,    TutorialEvent::clicked, TutorialEvent::startedOrClosed,
    TutorialEvent::openedSwap, TutorialEvent::tucked,  TutorialEvent::answeredLogin,
    TutorialEvent::finished,   TutorialEvent::skip,    TutorialEvent::escape};

/// Where a step shows: nowhere, on the tutorial card, or in the character's quick actions.
enum class TutorialSurface { none, dialogue, actions };

/// The tutorial's state machine. A state whose step is none has ended for good.
struct TutorialState {
    std::optional<TutorialStep> step;
    bool supportsTuck = false;

    /// A new tutorial at its arrival step.
    explicit TutorialState(bool tuckSupported) : step(TutorialStep::arrival), supportsTuck(tuckSupported) {}
    TutorialState(std::optional<TutorialStep> atStep, bool tuckSupported) : step(atStep), supportsTuck(tuckSupported) {}

    /// True exactly when the step changed. `menuTracking` (a menu is open) only matters for escape.
    bool send(TutorialEvent event, bool menuTracking);
    TutorialSurface surface(bool menuTracking) const;

    bool operator==(const TutorialState&) const = default;
};

} // namespace quillabode
