#pragma once

#include "Characters/AccessibleArt.hpp"
#include "Characters/PixelCharacterFeedback.hpp"
#include "Characters/SpritePointer.hpp"
#include "Foundation/Geometry.hpp"
#include "Intern/OrlekArt.hpp"
#include "Orlek/Pose.hpp"
#include "Platform/AlphaMap.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace quillabode {

class PanelWindow;
class Scheduler;

/// The intern on the desktop: his pose drawn on whole art pixels with the press, lift and bob feel; he takes
/// the mouse only over opaque art (or one art pixel beside it). It tells clicks from drags, moves its panel
/// when dragged, and turns the wheel and pinches into resize factors. Geometry in view points, y up.
class OrlekSpriteView final : public QWidget, public AccessibleArt {
public:
    OrlekSpriteView(std::shared_ptr<const OrlekArt> art, Scheduler& scheduler, QWidget* parent = nullptr);
    ~OrlekSpriteView() override;

    /// The panel it moves when dragged.
    void setWindow(PanelWindow* window);

    orlek::Pose pose() const { return pose_; }
    /// A change redraws; the same value does nothing.
    void setPose(orlek::Pose pose);
    double bob() const { return bob_; }
    /// A change redraws and reports that the art under the pointer may have changed.
    void setBob(double bob);
    double renderingScale() const { return renderingScale_; }
    void setRenderingScale(double scale) { renderingScale_ = scale; }
    bool continuousSize() const { return continuousSize_; }
    void setContinuousSize(bool continuous) { continuousSize_ = continuous; }
    PixelCharacterFeedback& feedback() { return feedback_; }
    /// How many times it asked to be redrawn (tests of the animation's cost).
    int redraws() const { return redraws_; }
    /// How many times the input shape was drawn rather than taken from the kept ones.
    int shapesDrawn() const { return shapesDrawn_; }

    /// A click or an accessibility press; setting it makes the view a button for assistive technologies.
    void setOnClick(std::function<void()> onClick);
    std::function<void()> onMoved;
    std::function<void(double)> onResize;
    std::function<void()> onPointerRegionChanged;
    std::function<std::unique_ptr<QMenu>()> menuProvider;

    Rect bounds() const { return Rect(0, 0, width(), height()); }
    /// The art grid fitted into the bounds less 16 points on every side.
    Rect artRect() const;
    Rect alignedArtRect() const;
    /// Points per art pixel.
    double unit() const;
    /// Where the idle pose's visible art stands, whatever pose shows.
    Rect groundRect() const;
    /// The smallest rectangle holding every pose's visible art.
    Rect attachmentRect() const;
    /// Whether the view takes a press at this point (view points, y up).
    bool hits(Point point) const;
    const std::optional<Point>& dragStart() const { return pointer_.dragOrigin; }
    const std::optional<Point>& windowStart() const { return pointer_.initialOrigin; }
    /// Moves the origin a running drag started from (the panel moved under the drag).
    void shiftWindowStart(double dx, double dy) { pointer_.shiftInitialOrigin(dx, dy); }

    QString accessibilityLabel() const override;
    QString accessibilityHelp() const override;
    /// Clickable, so a button to assistive technologies.
    bool isAccessibilityButton() const override { return static_cast<bool>(pointer_.onClick); }
    bool accessibilityPerformPress() override;

    /// The press, drag and click rules; the mouse events and tests go through it.
    SpritePointer& pointer() { return pointer_; }
    void scroll(double deltaY, bool precise);
    void magnify(double magnification);
    void draw(QPainter& painter) const;
    /// Gives the panel the input shape of the drawing as it stands.
    void updateInputRegion();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF toWidget(const Rect& rect) const;
    Rect mapped(const Rect& fraction) const;
    void redraw();

    /// What the drawn shape depends on. His blink alternates two poses every few seconds: the shapes of the
    /// last few are kept, so a blink redraws his picture but not his shape.
    struct InputShapeKey {
        orlek::Pose pose = orlek::Pose::idle;
        double bob = 0;
        Rect art;
        Size size;
        int squash = 0;
        int lift = 0;
        double scale = 0;
        bool operator==(const InputShapeKey&) const = default;
    };
    KeptShapes<InputShapeKey> shapes_{4};

    std::shared_ptr<const OrlekArt> art_;
    PixelCharacterFeedback feedback_;
    PanelWindow* window_ = nullptr;
    orlek::Pose pose_ = orlek::Pose::idle;
    double bob_ = 0;
    double renderingScale_ = 2;
    bool continuousSize_ = false;
    int redraws_ = 0;
    int shapesDrawn_ = 0;
    std::unique_ptr<QMenu> menu_;
    SpritePointer pointer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The power-up pill under the intern: its label on the frame colour with an inset outline.
class OrlekBadgeView final : public QWidget {
public:
    explicit OrlekBadgeView(QFont font, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    /// The owner redraws after changing it.
    void setText(const QString& text) { text_ = text; }
    /// The window size for the text: its measure plus 22 by 10.
    Size pillSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
};

} // namespace quillabode
