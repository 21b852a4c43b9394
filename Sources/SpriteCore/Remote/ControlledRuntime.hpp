#pragma once

#include "Foundation/Geometry.hpp"
#include "Host/CharacterRuntime.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quillabode {

/// The still picture that stands in for a switched-off character.
class RestingPlaceholder {
public:
    virtual ~RestingPlaceholder() = default;
    /// Shows the character's still art at its panel frame and art rectangle.
    virtual void show(const Rect& frame, const Rect& artwork) = 0;
    virtual void orderOut() = 0;
    /// True while the user drags the placeholder.
    virtual bool dragging() const { return false; }
    /// Lets its panel take the mouse only while the pointer is over its opaque art; `pointer` reads the pointer
    /// (global points) when the placeholder needs it.
    virtual void updateMousePassthrough(const std::function<Point()>& pointer) { (void)pointer; }
    /// Whether its clicks depend on where the pointer is; false where the window system routes them by the art.
    virtual bool followsPointer() const { return false; }

    // Set by the wrapper that owns the placeholder.
    /// A click without a drag.
    std::function<void()> onClick;
    /// Dragged by this displacement in global points since the last report; zero when the drag ends.
    std::function<void(Point)> onMoved;
    /// Scrolling or pinching asked for this change of height in points.
    std::function<void(double)> onResize;
    /// A right click at this point in global coordinates.
    std::function<void(Point)> onMenu;
};

/// Wraps any character's runtime so that the configuration can rest the character: while paused
/// the wrapped runtime stays off and the placeholder stands in its place.
class ControlledRuntime final : public CharacterRuntime {
public:
    struct Geometry {
        Rect frame;
        Rect artwork;
    };

    ControlledRuntime(std::shared_ptr<CharacterRuntime> runtime, std::string characterID,
                      std::unique_ptr<RestingPlaceholder> placeholder);
    ControlledRuntime(const ControlledRuntime&) = delete;
    ControlledRuntime& operator=(const ControlledRuntime&) = delete;

    void prepareForActivation() override;
    void activate() override;
    void deactivate() override;

    bool paused() const { return paused_; }
    /// While visible, pausing deactivates the character and shows the placeholder at its place;
    /// resuming orders the placeholder out and prepares and activates the character again.
    void setPaused(bool paused);
    bool visible() const { return visible_; }
    const std::string& characterID() const { return characterID_; }
    CharacterRuntime& runtime() { return *runtime_; }
    /// None when it was made without one.
    RestingPlaceholder* placeholder() const { return placeholder_.get(); }

    /// While paused and visible, copies the character's current geometry to the placeholder.
    void syncArt();

    /// The character's panel frame and its art rectangle within it.
    std::function<Geometry()> geometry;
    /// The placeholder was dragged by this displacement; the placeholder follows the character afterwards.
    std::function<void(Point)> onMoved;
    /// Scrolling or pinching over the placeholder asked for this change of height; likewise followed.
    std::function<void(double)> onResize;
    /// A click on the placeholder.
    std::function<void()> click;
    /// A right click on the placeholder at a point in global coordinates: the character's context menu.
    std::function<void(Point)> menu;

private:
    void showPlaceholder();

    std::shared_ptr<CharacterRuntime> runtime_;
    std::string characterID_;
    std::unique_ptr<RestingPlaceholder> placeholder_;
    bool paused_ = false;
    bool visible_ = false;
};

} // namespace quillabode
