#pragma once

#include "Audio/InterfaceSoundCue.hpp"
#include "Host/QuickActionRoute.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QRectF;

namespace quillabode {

class PanelWindow;

/// How an ability reaches the application. Each hook holds the application weakly (it does nothing once the
/// application is gone) and may be empty.
struct AbilityHooks {
    /// Focuses the character and opens the settings window.
    std::function<void()> openSettings;
    /// Focuses the character and opens its quick actions.
    std::function<void()> openQuickActions;
    /// The user asked the ability's surface to close: the application closes it, with the close sound when
    /// something was open.
    std::function<void()> closeFromUser;
    /// The surface already closed itself at the user's word: only the close sound is left to play.
    std::function<void()> closedByUser;
    /// The application dismisses the character's quick actions and surface, silently.
    std::function<void()> dismiss;
    /// Plays an interface sound as the character's.
    std::function<void(InterfaceSoundCue)> playSound;
};

/// What a pack character does beyond its pose, blink and focus timer. The character's controller holds its
/// ability strongly; the ability was made with the controller and keeps it only weakly. Every member is used
/// on the main thread. What only one character has (the dancer's player controls, the meter's usage content)
/// is a small interface of its own beside that ability, which the application asks for (`abilityPart`).
class ManifestCharacterAbility {
public:
    static constexpr double standardBlinkInterval = 4.6;
    static constexpr double standardBlinkDuration = 0.14;

    virtual ~ManifestCharacterAbility() = default;

    /// The windows it shows beside its character; the application treats them as part of the character.
    virtual std::vector<PanelWindow*> attachmentWindows() const { return {}; }
    /// The accessibility value of the character's view.
    virtual std::string accessibilityValue() const = 0;
    /// The pose it wants shown; none leaves the controller's own choice.
    virtual std::optional<std::string> artworkPose() const { return std::nullopt; }
    /// The state line of a character without the timer; none falls back to the manifest's role.
    virtual std::optional<std::string> statusOverride() const { return std::nullopt; }
    /// Seconds from scheduling a blink to showing it; read at every blink.
    virtual double blinkInterval() const { return standardBlinkInterval; }
    /// Seconds the "blink" pose stays.
    virtual double blinkDuration() const { return standardBlinkDuration; }
    /// The character has just come on the desktop.
    virtual void activate() = 0;
    /// The character is leaving the desktop.
    virtual void deactivate() = 0;
    /// The system is about to sleep (also while off screen).
    virtual void pause() = 0;
    /// The system woke up while the character is shown.
    virtual void resumeMonitoring() { activate(); }
    /// The system's Reduce Motion setting changed.
    virtual void motionChanged() {}

    // What the application asks of every character's ability; the defaults are those of a pack character
    // with no surface of its own.

    /// Which kind of character it makes, for where a click and the quick actions' buttons lead.
    virtual QuickActionRoute::Kind kind() const { return QuickActionRoute::Kind::pack; }
    /// Whether it shows its own surface (see QuickActionRoute::surface) in place of the shared quick actions.
    bool hasOwnSurface() const { return QuickActionRoute::surface(kind()) != QuickActionRoute::Surface::sharedPanel; }
    /// The application's hooks, given once after the ability was set on its controller.
    virtual void connect(const AbilityHooks& hooks) { (void)hooks; }
    /// Whether a panel of its own (or, for a character without its own surface, the shared quick actions it
    /// follows) stands open beside the character.
    virtual bool panelOpen() const { return false; }
    /// Presents its own surface beside the character; whether the open sound may play.
    virtual bool present() { return false; }
    /// Places its open surface beside the character again after the character moved or changed size.
    virtual void anchorPanel() {}
    /// Closes its own surface and what goes with it, as the character's quick actions close.
    virtual void dismissPanel() {}
    /// Re-places what always follows the character (cues, lamps), open surface or not.
    virtual void followCharacter() {}
    /// The shared quick actions were presented beside the character (true) or dismissed (false).
    virtual void quickActionsPresented(bool presented) { (void)presented; }
    /// Whether the shared quick actions are visible now, told at every refresh.
    virtual void quickActionsVisible(bool visible) { (void)visible; }
    /// The quick actions' primary title when its own differs from its controller's; read for the menus.
    virtual std::optional<std::string> quickPrimaryTitle() const { return std::nullopt; }
    /// Carries out the primary button when the route leads to the ability itself.
    virtual void performQuickPrimary() {}
    /// The settings window is about to open: close what would cover it.
    virtual void settingsWillOpen() {}
    /// A game of the character's own is open over the desktop: notices wait until it closes.
    virtual bool hasGameWindow() const { return false; }

    /// Draws over the art: `rect` is where the whole canvas is drawn as the press feedback deformed it, in the
    /// view's coordinates (y down, as the painter's), `unit` the points per art pixel.
    virtual void draw(QPainter& painter, const QRectF& rect, double unit) {
        (void)painter;
        (void)rect;
        (void)unit;
    }
};

} // namespace quillabode
