#pragma once

#include "Platform/QtPanelWindow.hpp"
#include "Remote/ControlledRuntime.hpp"
#include "Remote/RestingArtView.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quillabode {

/// The resting placeholder on the desktop: a panel of its own with the character's still picture, which
/// takes the mouse only over the picture's opaque pixels.
class QtRestingPlaceholder final : public RestingPlaceholder {
public:
    /// `usesCanvas`: the picture is a whole canvas of the character's art (all but the personal intern).
    QtRestingPlaceholder(RestingArt art, bool usesCanvas, const std::string& name);
    ~QtRestingPlaceholder() override;

    void show(const Rect& frame, const Rect& artwork) override;
    void orderOut() override;
    bool dragging() const override { return art_->dragging(); }
    void updateMousePassthrough(const std::function<Point()>& pointer) override;
    bool followsPointer() const override { return !panel_->routesClicksByRegion(); }

    QtPanelWindow& panel() { return *panel_; }
    RestingArtView& art() { return *art_; }

private:
    bool usesCanvas_;
    std::unique_ptr<QtPanelWindow> panel_;
    RestingArtView* art_;
};

/// A placeholder made the first time it is shown: a character that never rests keeps no picture and no panel.
class DeferredRestingPlaceholder final : public RestingPlaceholder {
public:
    using Make = std::function<std::unique_ptr<RestingPlaceholder>()>;
    explicit DeferredRestingPlaceholder(Make make);
    ~DeferredRestingPlaceholder() override;

    void show(const Rect& frame, const Rect& artwork) override;
    void orderOut() override;
    bool dragging() const override { return made_ && made_->dragging(); }
    void updateMousePassthrough(const std::function<Point()>& pointer) override;
    bool followsPointer() const override { return made_ && made_->followsPointer(); }

    /// The placeholder itself once made.
    RestingPlaceholder* made() const { return made_.get(); }

private:
    Make make_;
    std::unique_ptr<RestingPlaceholder> made_;
};

} // namespace quillabode
