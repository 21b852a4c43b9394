#pragma once

#include "Foundation/Geometry.hpp"
#include "Menus/MenuModel.hpp"
#include "Platform/PanelWindow.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

class PanelWindow;

/// The personal intern's facade, present only in builds that include it.
class InternRuntime {
public:
    virtual ~InternRuntime() = default;
    /// Brings its character out.
    virtual void activate() = 0;
    /// Takes it away.
    virtual void deactivate() = 0;
    /// Ends the current conversation.
    virtual void pause() = 0;
    /// Deactivates it and releases what it holds, at quit.
    virtual void shutdown() = 0;
    /// Whether its window may take the keyboard (it is the focused character).
    virtual void setKeyboardFocus(bool focused) { (void)focused; }

    // Its character on the desktop.
    /// Its sprite window; none before its controller exists.
    virtual PanelWindow* desktopWindow() { return nullptr; }
    /// Its dialog box and badge while on screen.
    virtual std::vector<PanelWindow*> attachmentWindows() const { return {}; }
    /// Resizes its sprite so that its visible art is `height` points high (crisp unless continuous), anchored on
    /// the desktop.
    virtual void setVisibleHeight(double height, bool continuous) {
        (void)height;
        (void)continuous;
    }
    /// Moves its sprite to this origin (global points) for the shell's arrangement.
    virtual void moveDesktop(Point origin) {
        if (PanelWindow* window = desktopWindow()) window->setFrame(Rect(origin, window->frame().size));
    }
    /// Device pixels per point that its sprite last drew for; 0 before it has drawn.
    virtual double renderingScale() const { return 0; }
    /// While active and not dragged, its window takes the mouse only over opaque art (the pointer check).
    virtual void updateMousePassthrough() {}
    /// Whether that check depends on where the pointer is, which keeps the pointer pass running.
    virtual bool followsPointer() const { return false; }
    /// True while its view is dragged.
    virtual bool isDragging() const { return false; }
    /// Re-places its dialog box and badge beside its sprite.
    virtual void refreshDesktopAttachments() {}
    /// The art it stands on, within its window (origin at the bottom left), for placement and arrangement; none
    /// when the window's own art rectangle serves.
    virtual std::optional<Rect> artworkFrame() const { return std::nullopt; }
    /// The art that a bubble beside it points at, within its window (origin at the bottom left); none when the
    /// window's own art rectangle serves.
    virtual std::optional<Rect> bubbleArtworkFrame() const { return std::nullopt; }
    /// The height of its face line within its window, which bubbles beside it point at; none before its view
    /// exists.
    virtual std::optional<double> faceY() const { return std::nullopt; }

    // Its conversation.
    /// Opens its dialog, for typing or for speaking.
    virtual void openControls(bool typed) { (void)typed; }
    /// The conversation's controls are on screen.
    virtual bool controlsAreVisible() const { return false; }
    /// His voice is off; a runtime without a voice is silent.
    virtual bool muted() const { return true; }
    /// Ends the conversation the user closed from outside its box.
    virtual void closeFromUser() {}

    // Its own items in its character menu, and their actions.
    virtual std::vector<MenuItem> contextMenuItems() { return {}; }
    virtual void perform(const std::string& action) { (void)action; }

    // Set by the application controller at launch.
    std::function<void()> onClick;
    std::function<void()> onChange;
    /// A right click on its sprite, at this point in global coordinates.
    std::function<void(Point)> onMenu;
    /// Its sprite was dragged to a new place.
    std::function<void()> onMoved;
    /// Scrolling or pinching over its sprite asked for this change of height in points.
    std::function<void(double)> onResize;
    /// The user closed the conversation.
    std::function<void()> onUserClose;
    /// Its dialog box is about to open.
    std::function<void()> onWillShowControls;
    /// Its settings page's model asks for its controls.
    std::function<void()> onControls;
    /// Rectangles its box and badge keep away from.
    std::function<std::vector<Rect>()> attachmentObstacles;
};

} // namespace quillabode
