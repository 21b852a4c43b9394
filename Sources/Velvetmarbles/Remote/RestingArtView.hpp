#pragma once

#include "Characters/AccessibleArt.hpp"
#include "Characters/SpritePointer.hpp"
#include "Foundation/Geometry.hpp"
#include "Remote/RestingArt.hpp"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillabode {

/// The resting placeholder's content: the character's still picture, drawn crisply, taking the mouse
/// only over its opaque pixels. A press and release without moving is a click; moving more than 4 points
/// is a drag, reported step by step; a right press asks for the menu; the wheel and a pinch ask for a
/// change of height.
class RestingArtView final : public QWidget, public AccessibleArt {
public:
    explicit RestingArtView(RestingArt art, QWidget* parent = nullptr);

    const RestingArt& art() const { return art_; }
    /// Where the picture is drawn, in the view's coordinates with the origin at the bottom left.
    const Rect& artRect() const { return artRect_; }
    void setArtRect(const Rect& artRect);
    /// Whether the point, in Qt's coordinates of this view, lies on an opaque pixel of the picture.
    bool contains(const QPointF& point) const;
    bool dragging() const { return pointer_.dragging; }
    /// The picture's alpha over the whole view at the given pixel ratio: where the panel takes the mouse.
    QImage inputMask(double pixelRatio) const;

    std::function<void()> onClick;
    /// The offset in global points (y up) since the last report; zero when the drag ends.
    std::function<void(Point)> onMoved;
    std::function<void(double)> onResize;
    /// At a point in global coordinates.
    std::function<void(Point)> onMenu;

    /// A button for assistive technologies, whose press is the picture's click.
    bool isAccessibilityButton() const override { return true; }
    bool accessibilityPerformPress() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& image() const;
    /// The art rectangle in Qt's coordinates of this view.
    QRectF drawingRect() const;

    RestingArt art_;
    mutable QImage image_;
    Rect artRect_;
    SpritePointer pointer_;
};

} // namespace quillabode
