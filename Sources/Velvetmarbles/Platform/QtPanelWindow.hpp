#pragma once

#include "Platform/PanelWindow.hpp"

#include <QWidget>

#include <vector>

class QImage;

namespace quillabode {

/// A panel as a frameless, translucent tool window that stays on top and shows without activating.
/// Where the mouse goes is decided by the window's X11 input shape, so a click on a transparent pixel reaches
/// the window below; the window is never re-created for it.
class QtPanelWindow : public QWidget, public PanelWindow {
public:
    enum class Keys { refused, accepted };

    explicit QtPanelWindow(Keys keys = Keys::refused);

    Rect frame() const override;
    void setFrame(const Rect& frame) override;
    void orderFrontRegardless() override;
    void orderOut() override;
    bool isVisible() const override { return QWidget::isVisible(); }
    bool ignoresMouseEvents() const override { return ignoresMouseEvents_; }
    void setIgnoresMouseEvents(bool ignores) override;
    void setInputRegion(std::shared_ptr<const AlphaMap> map) override;
    bool routesClicksByRegion() const override { return shapeConnection_ != nullptr && region_ != nullptr; }
    bool canBecomeKey() const override { return canBecomeKey_; }
    void makeKeyAndOrderFront() override;
    bool isKeyWindow() const override { return canBecomeKey_ && isActiveWindow(); }
    double backingScaleFactor() const override { return devicePixelRatioF(); }
    QWindow* nativeWindow() const override { return windowHandle(); }

    /// The alpha of an image, at the image's device pixel ratio.
    static std::shared_ptr<const AlphaMap> alphaMap(const QImage& image);

    /// Whether the display shapes input per pixel (X11 with the SHAPE extension). Elsewhere the panel takes or
    /// passes clicks as a whole and the input region is not applied.
    bool inputShapeAvailable() const { return shapeConnection_ != nullptr; }
    /// How many times the input shape went to the window system.
    int inputShapeChanges() const { return inputShapeChanges_; }

    /// Whether the panel is cut to its opaque pixels by an X11 bounding shape: so where no compositing manager
    /// blends translucent windows, the desktop shows around the art instead of black. Follows the compositing
    /// manager as it starts and stops.
    bool boundingShaped() const { return boundingShaped_; }
    /// How many times the bounding shape went to the window system.
    int boundingShapeChanges() const { return boundingShapeChanges_; }
    /// How many times the panel drew, and how many times its drawn pixels were read for the bounding shape: once
    /// for each drawing at most, never again for the same pixels shown again.
    int drawings() const { return drawings_; }
    int boundingShapeReads() const { return boundingShapeReads_; }
    /// Whether soft edges (shadows, glows) can be drawn translucent in the panel holding `widget`: not under a
    /// bounding shape, where they would show dark. True for a widget in no panel.
    static bool drawsSoftEdges(const QWidget* widget);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    /// A panel that takes keys lost the keyboard (to another window, or by being ordered out). Only called when
    /// it no longer has the keyboard once the window system has settled the change.
    virtual void resignKey() {}
    /// Escape reached the panel without a child using it.
    virtual void cancelOperation() {}

private:
    void updateRegionScale();
    void applyInputShape();
    bool cutsToOpaquePixels() const;
    void requestBoundingShape();
    void applyBoundingShape();
    void compositingChanged();

    bool canBecomeKey_;
    bool ignoresMouseEvents_ = false;
    std::shared_ptr<const AlphaMap> region_;
    double regionScale_ = 0;
    std::vector<AlphaMap::Rectangle> regionRectangles_;
    void* shapeConnection_ = nullptr; // xcb_connection_t when input shapes work
    int inputShapeChanges_ = 0;
    // The window manager has not yet heard of the input shape since the window was last mapped.
    bool shapeUnannounced_ = true;
    bool boundingShaped_ = false;
    bool boundingPending_ = false;
    bool boundingUnannounced_ = true;
    // Something was drawn (or soft edges changed form) since the pixels were last read for the shape.
    bool boundingStale_ = true;
    int boundingShapeChanges_ = 0;
    int boundingShapeReads_ = 0;
    int drawings_ = 0;
    std::vector<AlphaMap::Rectangle> boundingRectangles_;
};

} // namespace quillabode
