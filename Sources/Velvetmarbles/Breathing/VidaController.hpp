#pragma once

#include "Audio/InterfaceSoundCue.hpp"
#include "Audio/InterfaceSoundRequest.hpp"
#include "Breathing/BreathingSession.hpp"
#include "Breathing/VidaPreferences.hpp"
#include "Foundation/Date.hpp"
#include "Platform/PanelWindow.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace quillabode {

/// The breathing guide's controller, owned by the application controller.
class VidaController {
public:
    virtual ~VidaController() = default;
    /// First start: preferences, the session file, the panel and its frame.
    virtual void start() = 0;
    /// Pauses guidance and saves the session.
    virtual void pause() = 0;
    /// Keeps the panel inside the screen it overlaps most.
    virtual void clampFrame() = 0;
    /// Stores the panel's frame; unforced at most once a second.
    virtual void saveFrame(bool force) = 0;
    virtual PanelWindow& panel() = 0;
    virtual bool shown() const = 0;
    virtual void setShown(bool shown) = 0;
    /// Ends any press, pick-up or drop feedback of its view.
    virtual void resetFeedback() = 0;
    /// Whether its breath cue panel is on screen.
    virtual bool cueVisible() const { return false; }
    /// Places the breath cue beside the character's mouth, or takes it away when no place fits.
    virtual void anchorCue() {}
    /// Its session and preferences as far as interface sounds care.
    virtual BreathingGuideSoundState soundState() const { return {}; }
    /// Its windows beside the character that are on screen now (the breath cue).
    virtual std::vector<PanelWindow*> attachmentWindows() const { return {}; }

    // Desktop size.
    /// Resizes it so that its visible art is `height` points high (crisp unless continuous), its feet where they
    /// stood; the height becomes its preference unless continuous.
    virtual void setVisibleHeight(double height, bool continuous) {
        (void)height;
        (void)continuous;
    }
    /// Her opaque art in her panel's coordinates (y up), where attached panels meet her; none without a view.
    virtual std::optional<Rect> attachmentRect() const { return std::nullopt; }
    /// Her whole art canvas in her panel's coordinates (y up); none without a view.
    virtual std::optional<Rect> canvasRect() const { return std::nullopt; }
    /// The height of her face line in her panel's coordinates.
    virtual double faceY() const { return 0; }
    /// Device pixels per point that its view last drew for; 0 before it has drawn.
    virtual double renderingScale() const { return 0; }
    /// The height in points that its whole art canvas takes in its view now.
    virtual double canvasHeight() const { return 0; }
    /// Its own reduce-motion preference.
    virtual bool reduceMotion() const { return false; }
    /// Lets its panels take the mouse only over opaque art (the pointer check).
    virtual void updateMousePassthrough() {}
    /// Whether that check depends on where the pointer is, which keeps the pointer pass running.
    virtual bool followsPointer() const { return false; }
    /// True while its view is dragged.
    virtual bool dragging() const { return false; }

    // Quick actions.
    /// The current session (idle before the first start).
    virtual BreathingSession session() const { return {}; }
    /// What the breathing sprite says of itself, shown once a session completed.
    virtual std::string stateDescription() const { return {}; }
    /// Why the session's file cannot be read, while that lasts: no session starts or ends until it reads.
    virtual std::optional<std::string> sessionProblem() const { return std::nullopt; }
    /// Reads the session's file again while it could not be read; true once the session is the file's.
    virtual bool sessionRead() { return true; }
    /// Starts, pauses or resumes the session.
    virtual void primary() {}
    /// Ends the session.
    virtual void end() {}
    /// Redraws the guide for the instant.
    virtual void updateDisplay(Date at) { (void)at; }
    /// Set while its quick actions are open: the guide's own cue stays away.
    bool guidanceSuppressed = false;

    // Preferences.
    virtual VidaPreferences preferences() const { return {}; }
    /// New preferences from the settings page: stored, and used by the next fresh session.
    virtual void apply(const VidaPreferences& preferences) { (void)preferences; }

    // Set by the application controller at launch.
    std::function<void()> onOpenSettings;
    std::function<void()> onOpenActions;
    /// Her settings page's model asks for her controls.
    std::function<void()> onControls;
    std::function<void()> onGeometryChanged;
    std::function<void()> onChange;
    /// Plays an interface sound for the guide.
    std::function<void(InterfaceSoundCue)> onSoundAction;
    /// Guidance with sound is about to start: other sounds make way for the voice.
    std::function<void()> onWillStartGuidance;
    /// A scroll or pinch proposes this visible height.
    std::function<void(double)> onResize;
    /// The character's context menu.
    std::function<std::unique_ptr<QMenu>()> menuProvider;
    /// Screen rectangles the breath cue keeps clear of.
    std::function<std::vector<Rect>()> attachmentObstacles;
};

} // namespace quillabode
