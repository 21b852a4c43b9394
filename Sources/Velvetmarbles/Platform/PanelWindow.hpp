#pragma once

#include "Foundation/Geometry.hpp"
#include "Platform/AlphaMap.hpp"

#include <memory>

class QWindow;

namespace quillabode {

/// A borderless floating panel above ordinary windows: a character, or a panel attached to one.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;

    /// The frame in global points (origin at the bottom left of the primary screen, y up).
    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame) = 0;

    /// Shows the panel in front without taking the keyboard from the active window.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;

    /// While set, every click passes through the panel to what lies below.
    virtual bool ignoresMouseEvents() const = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;

    /// Limits where the panel takes the mouse to the opaque pixels of `map`, laid over the panel from its
    /// top-left corner; null gives the whole panel back. Setting the same map again costs nothing.
    virtual void setInputRegion(std::shared_ptr<const AlphaMap> map) = 0;
    /// Whether the window system itself routes each click by the input region: a click beside the art then
    /// passes through and a click on it does not, wherever the pointer was last seen, so nothing needs to
    /// follow the pointer to keep the panel's clicks right.
    virtual bool routesClicksByRegion() const { return false; }

    /// Whether the panel can take the keyboard; fixed when the panel is made.
    virtual bool canBecomeKey() const = 0;
    /// Shows the panel in front and, when it can take the keyboard, gives it the keyboard without bringing
    /// the application's other windows forward. A panel that cannot take keys is only ordered front.
    virtual void makeKeyAndOrderFront() { orderFrontRegardless(); }
    /// Whether the panel has the keyboard now.
    virtual bool isKeyWindow() const { return false; }

    /// Device pixels per point on the panel's screen.
    virtual double backingScaleFactor() const = 0;

    /// The window system's window behind the panel, which backing-scale changes name; none when the panel has none.
    virtual QWindow* nativeWindow() const { return nullptr; }
};

} // namespace quillabode
