#pragma once

#include "Characters/DialoguePalette.hpp"

#include <functional>
#include <string>

namespace quillabode {

class PanelWindow;

/// The notice bubble beside the focused character.
class ControlBubble {
public:
    virtual ~ControlBubble() = default;
    /// Shows the text, with the update button when asked; a transient notice hides after 10 s.
    virtual void show(const std::string& text, bool requiresUpdate, bool transient) = 0;
    /// Cancels a pending automatic hide and takes the bubble off the screen.
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    /// The bubble's window, placed by the controller.
    virtual PanelWindow& panel() = 0;
    /// Which side its pointer is drawn on, and how high above the bottom edge its tip is.
    virtual void setPointer(bool onLeft, double y) = 0;
    /// The colours of the next notice shown.
    virtual void usePalette(const DialoguePalette& palette) { (void)palette; }

    /// The user closed the notice.
    std::function<void()> onDismiss;
    /// The user pressed its update button.
    std::function<void()> onUpdate;
};

} // namespace quillabode
