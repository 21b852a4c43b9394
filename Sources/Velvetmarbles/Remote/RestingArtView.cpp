/*
 * Draws a character's still picture and turns pointer input on it into callbacks. Events go to
 * pointer_ first, and the handlers set in the constructor pass its findings on to the owner.
 * Painting, hit testing and the input mask all use artRect_, so they stay in step when it changes.
 */
#include "Remote/RestingArtView.hpp"

#include "Characters/ArtImage.hpp"
#include "Platform/ScreenCoordinates.hpp"

#include <QPainter>

#include <cmath>

namespace quillabode {

namespace {

/// Points of height per point of precise scrolling, per line of a wheel, per unit of pinch.
constexpr double preciseScrollScale = 0.4;
constexpr double lineScrollScale = 5.0;
constexpr double pinchScale = 220;

} // namespace

RestingArtView::RestingArtView(RestingArt art, QWidget* parent)
    : QWidget(parent), art_(std::move(art)), pointer_(*this, nullptr) {
    AccessibleArt::describe();
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // The placeholder moves its panel by the steps it is told.
    pointer_.movesPanel = false;
    pointer_.hits = [this](Point point) { return art_.contains(point, artRect_); };
    pointer_.onClick = [this] {
        if (onClick) onClick();
    };
    pointer_.onRightPress = [this](const QPointF& at) {
        if (onMenu) onMenu(ScreenCoordinates::toGlobal(at));
    };
    pointer_.onMoved = [this](Point step) {
        if (onMoved) onMoved(step);
    };
    // A precise delta of 10 asks for 4 points of height, and one wheel line for 5.
    pointer_.onScroll = [this](double delta, bool precise) {
        if (onResize) onResize(delta * (precise ? preciseScrollScale : lineScrollScale));
    };
    pointer_.onMagnify = [this](double magnification) {
        if (onResize) onResize(magnification * pinchScale);
    };
}

void RestingArtView::setArtRect(const Rect& artRect) {
    if (artRect == artRect_) return;
    artRect_ = artRect;
    update();
}

// Turns the rectangle over for Qt: in a view 100 high, one from y 10 to 70 gets its top at 100 -
// 70 = 30.
QRectF RestingArtView::drawingRect() const {
    return QRectF(artRect_.minX(), height() - artRect_.maxY(), artRect_.width(), artRect_.height());
}

bool RestingArtView::contains(const QPointF& point) const {
    return art_.contains(Point{point.x(), height() - point.y()}, artRect_);
}

QImage RestingArtView::inputMask(double pixelRatio) const {
    // Sizes are rounded to whole pixels and kept to at least 1, as an image without area would be
    // null. A width of 101 at ratio 1.5 gives 152.
    QImage mask(std::max(1, static_cast<int>(std::lround(width() * pixelRatio))),
                std::max(1, static_cast<int>(std::lround(height() * pixelRatio))), QImage::Format_ARGB32_Premultiplied);
    // Lets the painter below work in the view's coordinates while filling the mask's larger pixel
    // grid.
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

// May still return a null image when the art has none, so callers check before drawing.
const QImage& RestingArtView::image() const {
    // Made when first drawn: most characters never rest.
    if (image_.isNull() && !art_.image().isEmpty()) image_ = drawableImage(art_.image());
    return image_;
}

bool RestingArtView::accessibilityPerformPress() {
    if (onClick) onClick();
    return true;
}

// Whatever pointer_ does not take goes on to QWidget, which also dispatches painting.
bool RestingArtView::event(QEvent* event) { return pointer_.handle(*event) || QWidget::event(event); }

} // namespace quillabode
