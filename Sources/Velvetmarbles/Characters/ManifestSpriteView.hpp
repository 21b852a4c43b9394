#pragma once

#include "Characters/AccessibleArt.hpp"
#include "Characters/ManifestCharacter.hpp"
#include "Characters/ManifestCharacterLayout.hpp"
#include "Characters/PixelCharacterFeedback.hpp"
#include "Characters/SpritePointer.hpp"
#include "Foundation/Geometry.hpp"

#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QMenu;

namespace quillabode {

class PanelWindow;
class Scheduler;

/// The content of a pack character's panel: draws the pose as crisp pixel art, answers the mouse only over
/// opaque art, turns presses into clicks, drags, a context menu and resize requests, takes dropped text and
/// links, and shows itself to accessibility as a button. It knows nothing of abilities or timers: its owner,
/// the pack character's controller, sets its pose and layout and hears everything through the callbacks.
///
/// Geometry is in the view's own points with y up (the layout's convention); Qt's drawing is y down.
class ManifestSpriteView final : public QWidget, public AccessibleArt {
public:
    ManifestSpriteView(std::shared_ptr<const ManifestCharacter> pack, Scheduler& scheduler);
    ~ManifestSpriteView() override;

    const ManifestCharacter& pack() const { return *pack_; }

    /// Until its owner sets one, the layout for the standard height.
    const ManifestCharacterLayout& layout() const { return layout_; }
    void setLayout(const ManifestCharacterLayout& layout);
    /// The backing scale the layout was made for.
    double renderingScale = 2;
    const std::string& pose() const { return pose_; }
    void setPose(const std::string& pose);
    PixelCharacterFeedback& feedback() { return feedback_; }

    /// A press and release without a drag, or an accessibility press.
    std::function<void()> onClick;
    /// The panel moved during a drag, and once more when the drag ended.
    std::function<void()> onMoved;
    /// The opaque region under the pointer may have changed (pose or deformation).
    std::function<void()> onPointerRegionChanged;
    /// Taller (positive) or shorter (negative), in points.
    std::function<void(double)> onResize;
    std::function<std::unique_ptr<QMenu>()> menuProvider;
    /// Draws over the pose: the figure's rectangle (y down) and the points per art pixel.
    std::function<void(QPainter&, const QRectF&, double)> drawOverlay;
    /// Only a view with a drop callback takes drops.
    void setOnDropText(std::function<void(const std::string&)> callback);
    const std::function<void(const std::string&)>& onDropText() const { return onDropText_; }

    /// The press, drag and click rules, and the press under way: where it went down, the window's origin then.
    SpritePointer& pointer() { return pointer_; }
    const SpritePointer& pointer() const { return pointer_; }

    /// The panel this view fills; moved by drags. None while the view has no window.
    void setWindow(PanelWindow* window);

    /// The accessibility value, kept up to date by the owner.
    void setAccessibilityValue(const std::string& value);
    QString accessibilityValue() const override { return accessibilityValue_; }
    bool isAccessibilityButton() const override { return true; }
    bool accessibilityPerformPress() override;

    /// The layout's artwork moved onto whole device pixels of the window's screen; view coordinates, y up.
    Rect alignedArtwork() const;
    /// The normalised art point under a point of the view (y up), as the feedback deforms the figure.
    std::optional<Point> artPoint(Point viewPoint) const;
    /// Whether a point of the view (y up) lies on an opaque pixel of the pose.
    bool hitsArt(Point viewPoint) const;
    /// A point in Qt's widget coordinates as the view's own (y up).
    Point viewPoint(const QPointF& widgetPoint) const;

    /// The pose alone, as drawn now, at `scale` device pixels per point over the whole view: the panel's
    /// input shape.
    QImage renderArt(double scale) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

private:
    void draw(QPainter& painter, bool overlay) const;
    QRectF toWidget(const Rect& rect) const;
    void rightMouseDown(const QPointF& globalPosition);
    void pointerRegionChanged();
    const QImage* poseImage() const;

    std::shared_ptr<const ManifestCharacter> pack_;
    ManifestCharacterLayout layout_;
    std::string pose_ = "idle";
    PixelCharacterFeedback feedback_;
    std::function<void(const std::string&)> onDropText_;
    /// The poses drawn so far, in the painter's format.
    mutable std::map<std::string, QImage, std::less<>> images_;
    PanelWindow* window_ = nullptr;
    QString accessibilityValue_;
    SpritePointer pointer_;
};

} // namespace quillabode
