#pragma once

#include "Characters/DialoguePalette.hpp"
#include "Foundation/Geometry.hpp"
#include "Platform/HotKeys.hpp"
#include "Settings/TutorialState.hpp"

#include <functional>
#include <optional>
#include <string>

namespace quillabode {

/// Where the tutorial's character stands, in screen coordinates, and the colours its card takes.
struct TutorialAttachment {
    Rect artwork;
    /// Height of the character's face above the screen's bottom edge.
    double faceY = 0;
    /// The visible frame of the character's screen.
    Rect visibleFrame;
    DialoguePalette palette = DialoguePalette::zozed;
    bool operator==(const TutorialAttachment&) const = default;
};

/// The first-run tutorial and its offer to move the application into an applications folder.
class OnboardingController {
public:
    virtual ~OnboardingController() = default;
    /// Absent when no tutorial runs.
    virtual std::optional<TutorialState> state() const = 0;
    /// Whether the tutorial card shows the install offer.
    virtual bool showsInstallPrompt() const = 0;
    /// Starts the tutorial, opening with the install offer when asked.
    virtual void begin(bool installation) = 0;
    /// Begins the tutorial when it was never completed and no install offer shows.
    virtual void startIfNeeded() = 0;
    /// Delivers an event; true when the tutorial handled it.
    virtual bool send(TutorialEvent event) = 0;
    /// Places the tutorial card beside its character.
    virtual void anchor() = 0;
    /// Ends the tutorial's presentation.
    virtual void cleanup() = 0;
    /// While suspended (the machine sleeps) the tutorial waits at its step and schedules nothing.
    virtual void setSuspended(bool suspended) { (void)suspended; }
    /// Takes the card and its pending follow-ups away, keeping the step.
    virtual void pausePresentation() {}
    /// Shows the current step, or the install offer, again.
    virtual void showStep() {}
    /// One of the application controller's own menus opened (true) or its last one closed (false).
    virtual void setDelegatedMenuTracking(bool tracking) { (void)tracking; }
    /// A global hot key was pressed; true when it was the tutorial's and the tutorial used it.
    virtual bool hotKeyPressed(HotKeyIdentity identity) {
        (void)identity;
        return false;
    }
    /// The desktop's wish for less motion changed.
    virtual void reduceMotionChanged(bool on) { (void)on; }

    /// The tutorial's Escape among the global hot keys.
    static constexpr HotKeyIdentity escapeIdentity{fourCharacterCode("TUTR"), 1};

    // Set by the application controller while it launches.
    std::function<bool()> reduceMotion;
    std::function<void()> onStart;
    std::function<void()> onStepChanged;
    std::function<void()> onWillShowDialogue;
    std::function<void()> onShowActions;
    std::function<void()> onCleanup;
    /// Given the user's answer; returns the error text of switching launch at login on.
    std::function<std::optional<std::string>(bool)> onLogin;
    std::function<void(std::optional<int>)> onArrivalFrame;
    /// Where the card goes; without it the card keeps its last place.
    std::function<TutorialAttachment()> attachment;
    /// The user accepted the move; the completion expects the move's result and, when it failed, why.
    std::function<void(std::function<void(bool moved, const std::string& failure)> completion)> onInstallMove;
    /// The install offer ended without the application quitting; called through the main queue.
    std::function<void()> onInstallFinished;
};

} // namespace quillabode
