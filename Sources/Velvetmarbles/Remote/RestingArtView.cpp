#include "Remote/RestingArtView.hpp"

#include "Characters/ArtImage.hpp"
#include "Platform/ScreenCoordinates.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace quillabode {

namespace {

/// How far the pointer travels (|dx| + |dy|) before a press becomes a drag.
constexpr double dragThreshold = 4;
/// Points of height per point of precise scrolling, per line of a wheel, per unit of pinch.
constexpr double preciseScrollScale = 0.4;
constexpr double lineScrollScale = 5.0;
constexpr double pinchScale = 220;

Point globalPoint(const QPointF& qtGlobal) { return ScreenCoordinates::toGlobal(qtGlobal); }

/// What assistive technologies see: a button whose press is the picture's click.
class RestingArtAccessible final : public QAccessibleWidget {
public:
    explicit RestingArtAccessible(RestingArtView* view) : QAccessibleWidget(view, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        auto* view = static_cast<RestingArtView*>(widget());
        if (action == pressAction() && view->onClick) view->onClick();
    }
};

QAccessibleInterface* describeArt(const QString&, QObject* object) {
    // A view being destroyed is a plain QWidget by then and gets Qt's own description.
    if (auto* view = dynamic_cast<RestingArtView*>(object)) return new RestingArtAccessible(view);
    return nullptr;
}

} // namespace

RestingArtView::RestingArtView(RestingArt art, QWidget* parent) : QWidget(parent), art_(std::move(art)) {
    static const bool described = [] {
        QAccessible::installFactory(describeArt);
        return true;
    }();
    (void)described;
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
}

void RestingArtView::setArtRect(const Rect& artRect) {
    if (artRect == artRect_) return;
    artRect_ = artRect;
    update();
}

QRectF RestingArtView::drawingRect() const {
    return QRectF(artRect_.minX(), height() - artRect_.maxY(), artRect_.width(), artRect_.height());
}

bool RestingArtView::contains(const QPointF& point) const {
    return art_.contains(Point{point.x(), height() - point.y()}, artRect_);
}

QImage RestingArtView::inputMask(double pixelRatio) const {
    QImage mask(std::max(1, static_cast<int>(std::lround(width() * pixelRatio))),
                std::max(1, static_cast<int>(std::lround(height() * pixelRatio))), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(pixelRatio);
    mask.fill(Qt::transparent);
    if (!image().isNull()) {
        QPainter painter(&mask);
        painter.drawImage(drawingRect(), image());
    }
    return mask;
}

void RestingArtView::paintEvent(QPaintEvent*) {
    if (image().isNull()) return;
    QPainter painter(this);
    // Pixel art: every art pixel a sharp block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(drawingRect(), image());
}

const QImage& RestingArtView::image() const {
    // Made when first drawn: most characters never rest.
    if (image_.isNull() && !art_.image().isEmpty()) image_ = drawableImage(art_.image());
    return image_;
}

void RestingArtView::mousePressEvent(QMouseEvent* event) {
    if (!contains(event->position())) {
        event->ignore();
        return;
    }
    const Point location = globalPoint(event->globalPosition());
    if (event->button() == Qt::RightButton) {
        if (onMenu) onMenu(location);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    origin_ = location;
    previous_ = location;
    dragging_ = false;
}

void RestingArtView::mouseMoveEvent(QMouseEvent* event) {
    if (!origin_ || !previous_) return;
    const Point location = globalPoint(event->globalPosition());
    if (!dragging_) {
        if (std::abs(location.x - origin_->x) + std::abs(location.y - origin_->y) <= dragThreshold) return;
        dragging_ = true;
    }
    const Point offset{location.x - previous_->x, location.y - previous_->y};
    previous_ = location;
    if (onMoved) onMoved(offset);
}

void RestingArtView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !origin_) return;
    const bool dragged = dragging_;
    origin_.reset();
    previous_.reset();
    dragging_ = false;
    if (dragged) {
        if (onMoved) onMoved(Point{0, 0});
    } else if (onClick) {
        onClick();
    }
}

void RestingArtView::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    const double change =
        pixels.isNull() ? event->angleDelta().y() / 120.0 * lineScrollScale : pixels.y() * preciseScrollScale;
    if (change != 0 && onResize) onResize(change);
}

bool RestingArtView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && onResize) onResize(gesture->value() * pinchScale);
        return true;
    }
    return QWidget::event(event);
}

} // namespace quillabode
