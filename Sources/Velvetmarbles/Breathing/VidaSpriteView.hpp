#pragma once

#include "Breathing/VidaEyePresentation.hpp"
#include "Characters/AccessibleArt.hpp"
#include "Characters/PixelCharacterFeedback.hpp"
#include "Characters/SpriteArtwork.hpp"
#include "Characters/SpritePointer.hpp"
#include "Foundation/Geometry.hpp"
#include "Platform/AlphaMap.hpp"

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace quillabode {

class PanelWindow;
class ReduceMotion;
class Scheduler;

/// Vida on the desktop: her art with open, half-closed or closed eyes, and a mouth that opens and closes with
/// the breath, painted over the art in whole art pixels. It tells clicks from drags, moves its panel when
/// dragged, turns the wheel and pinches into size requests, takes the mouse only over opaque art, and redraws
/// only the eye band or the mouth box when those change.
///
/// Geometry is in view points with the origin at the bottom left, y up.
class VidaSpriteView : public QWidget, public AccessibleArt {
public:
    VidaSpriteView(Scheduler& scheduler, ReduceMotion& systemReduceMotion,
                   std::optional<std::filesystem::path> resources, QWidget* parent = nullptr);
    ~VidaSpriteView() override;

    /// The panel it moves when dragged; none while it stands in no panel.
    void setWindow(PanelWindow* window);

    const SpriteArtwork& artwork() const { return *artwork_; }
    VidaEyeFrame eyeFrame() const { return eyeFrame_; }
    void setEyeFrame(VidaEyeFrame frame);
    double expansion() const { return expansion_; }
    /// Changes of 0.0001 or less are kept without a redraw.
    void setExpansion(double expansion);
    bool resting() const { return resting_; }
    void setResting(bool resting);
    const std::string& stateDescription() const { return stateDescription_; }
    void setStateDescription(const std::string& description);
    bool reducedMotion() const { return reducedMotion_; }
    void setReducedMotion(bool reduced);
    double renderingScale() const { return renderingScale_; }
    void setRenderingScale(double scale) { renderingScale_ = scale; }
    bool continuousSize() const { return continuousSize_; }
    void setContinuousSize(bool continuous) { continuousSize_ = continuous; }

    const std::function<void()>& onClick() const { return pointer_.onClick; }
    /// A press and release without a drag; without it the view is a picture that cannot be pressed or dragged.
    void setOnClick(std::function<void()> onClick);
    /// After each drag step and once more at the drop.
    std::function<void()> onMoved;
    /// A scroll or pinch asks for a change of the canvas height by this many points.
    std::function<void(double)> onResize;
    /// The drawn shape moved (squash or lift): click-through must be rechecked.
    std::function<void()> onPointerRegionChanged;
    /// The context menu for a right press.
    std::function<std::unique_ptr<QMenu>()> menuProvider;

    const std::optional<Point>& dragOrigin() const { return pointer_.dragOrigin; }
    const std::optional<Point>& initialOrigin() const { return pointer_.initialOrigin; }
    bool dragging() const { return pointer_.dragging; }
    /// Moves the origin a running drag started from (the panel moved under the drag).
    void shiftInitialOrigin(double dx, double dy) { pointer_.shiftInitialOrigin(dx, dy); }
    void resetFeedback() { feedback_.reset(); }
    const PixelCharacterFeedback& feedback() const { return feedback_; }

    Rect bounds() const { return Rect(0, 0, width(), height()); }
    /// Where the whole canvas is drawn: fitted into the bounds less 16 points on every side.
    Rect artRect() const;
    /// The same on whole device pixels of the panel; used to draw and hit-test.
    Rect alignedArtRect() const;
    /// Points per art pixel.
    double unit() const;
    /// The opaque part of the art, to which the cue and the quick actions attach.
    Rect attachmentRect() const;
    Rect eyeDamageRect() const;
    Rect mouthDamageRect() const;
    /// Whether an opaque art pixel of the undeformed figure lies under the point.
    bool containsArt(Point point) const;

    /// Draws the view into a painter whose coordinates are this view's (y down, points).
    void draw(QPainter& painter) const;
    /// The areas asked to be redrawn since the last call, in view points (y up); for checks of the redraw cost.
    std::vector<Rect> takeDamage();
    /// Gives the panel the input shape of the drawing as it stands.
    void updateInputRegion();

    QString accessibilityLabel() const override;
    QString accessibilityHelp() const override;
    QString accessibilityValue() const override { return QString::fromStdString(stateDescription_); }
    bool isAccessibilityButton() const override { return static_cast<bool>(pointer_.onClick); }
    bool accessibilityPerformPress() override;

    /// The press, drag and click rules; the mouse events and tests go through it.
    SpritePointer& pointer() { return pointer_; }
    /// A wheel step: precise (trackpad) or in notches.
    void scroll(double deltaY, bool precise);
    void magnify(double magnification);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF toWidget(const Rect& rect) const;
    void damage(const Rect& rect);
    void damageAll();
    void updateAccessibility();
    void drawArtwork(QPainter& painter, const QImage& image, const Rect& figure) const;
    /// Grows by one unit sideways and three up and down, then out to whole points.
    Rect grownDamage(const Rect& rect) const;
    /// The eye frames are decoded when first drawn: a Vida that never shows never needs them.
    const QImage& eyeImage(VidaEyeFrame frame) const;

    Scheduler& scheduler_;
    ReduceMotion& systemReduceMotion_;
    PanelWindow* window_ = nullptr;
    std::unique_ptr<SpriteArtwork> artwork_;
    std::optional<std::filesystem::path> resources_;
    QImage closedImage_;
    mutable std::optional<QImage> openImage_;
    mutable std::optional<QImage> halfClosedImage_;
    VidaEyeFrame eyeFrame_ = VidaEyeFrame::open;
    double expansion_ = 0;
    bool resting_ = true;
    std::string stateDescription_ = "At your pace";
    double renderingScale_ = 2;
    bool continuousSize_ = false;
    bool reducedMotion_ = false;
    PixelCharacterFeedback feedback_;
    std::unique_ptr<QMenu> menu_;
    std::vector<Rect> damage_;
    std::size_t motionObserver_ = 0;
    struct InputShapeKey {
        Rect art;
        Size size;
        int squash = 0;
        int lift = 0;
        double scale = 0;
        bool operator==(const InputShapeKey&) const = default;
    };
    std::optional<InputShapeKey> inputShapeKey_;
    SpritePointer pointer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode
