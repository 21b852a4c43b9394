/*
 * Turns a view's Qt events into presses, drags, clicks, scrolls and pinches. handle sorts the
 * events; press records where the pointer and the panel started, drag measures from that record,
 * and release clears it and decides between a drop and a click. dragOrigin ties the three
 * together: without it drag and release do nothing.
 */
#include "Characters/SpritePointer.hpp"

#include "Characters/ArtPixelGrid.hpp"
#include "Characters/PixelCharacterFeedback.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/ScreenCoordinates.hpp"

#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace quillabode {

SpritePointer::SpritePointer(QWidget& view, PixelCharacterFeedback* feedback, double dragThreshold)
    : view_(view), feedback_(feedback), dragThreshold_(dragThreshold) {}

void SpritePointer::shiftInitialOrigin(double dx, double dy) {
    // drag places the panel at this origin plus the whole travel, so a panel moved by other code
    // would jump back at the next step unless the origin moves with it.
    if (!initialOrigin) return;
    initialOrigin->x += dx;
    initialOrigin->y += dy;
}

bool SpritePointer::press(Point screen) {
    if (needsClick && !onClick) return false;
    dragOrigin = screen;
    last_ = screen;
    // Without a window this stays empty, and drag then does nothing while movesPanel is on.
    initialOrigin = window_ != nullptr ? std::optional<Point>(window_->frame().origin) : std::nullopt;
    dragging = false;
    if (feedback_ != nullptr) feedback_->press();
    return true;
}

void SpritePointer::drag(Point screen) {
    if (!dragOrigin || !last_ || (movesPanel && !initialOrigin)) return;
    const Point travel{screen.x - dragOrigin->x, screen.y - dragOrigin->y};
    if (!dragging) {
        // At a threshold of 4, travel (3, -1) sums to 4 and can still be a click; (3, -2) sums to
        // 5 and starts the drag. Coming back within the threshold later does not undo it.
        if (std::abs(travel.x) + std::abs(travel.y) <= dragThreshold_) return;
        dragging = true;
        if (feedback_ != nullptr) feedback_->pickUp();
    }
    // On the first step last_ is still the press point, so that step includes the travel spent
    // reaching the threshold.
    const Point step{screen.x - last_->x, screen.y - last_->y};
    last_ = screen;
    if (movesPanel && window_ != nullptr) {
        // One device pixel in points: 0.5 at a scale of 2. The place comes from the total travel
        // and not from the panel's last place, so rounding does not add up over a drag.
        const double unit = 1 / ArtPixelGrid::sanitizedScale(window_->backingScaleFactor());
        const Rect frame = window_->frame();
        window_->setFrame(Rect(ArtPixelGrid::snap(initialOrigin->x + travel.x, unit),
                               ArtPixelGrid::snap(initialOrigin->y + travel.y, unit), frame.width(), frame.height()));
    }
    if (onMoved) onMoved(step);
}

void SpritePointer::release() {
    // A release ends only a press the view took.
    if (!dragOrigin) return;
    // The press is cleared before the callbacks run, so they find no drag in progress and may
    // start a new press.
    const bool dragged = dragging;
    dragging = false;
    dragOrigin.reset();
    initialOrigin.reset();
    last_.reset();
    if (dragged) {
        if (feedback_ != nullptr) feedback_->drop();
        if (onMoved) onMoved(Point{0, 0});
    } else {
        if (feedback_ != nullptr) feedback_->press();
        click();
    }
}

bool SpritePointer::click() {
    if (!onClick) return false;
    // The click may replace the callback; call a copy.
    const auto clicked = onClick;
    clicked();
    return true;
}

void SpritePointer::mousePress(QMouseEvent& event) {
    // Qt's y runs down and the hit test's runs up: in a view 100 high, y 30 becomes 70.
    const Point point{event.position().x(), view_.height() - event.position().y()};
    // Transparent pixels belong to whatever lies below.
    if (!hits || !hits(point)) {
        event.ignore();
        return;
    }
    if (event.button() == Qt::LeftButton) {
        if (!press(ScreenCoordinates::toGlobal(event.globalPosition()))) event.ignore();
        return;
    }
    if (event.button() == Qt::RightButton && onRightPress) {
        onRightPress(event.globalPosition());
        return;
    }
    event.ignore();
}

bool SpritePointer::handle(QEvent& event) {
    switch (event.type()) {
    // The second press of a double click is a press like the first.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: mousePress(static_cast<QMouseEvent&>(event)); return true;
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        if (mouse.buttons() & Qt::LeftButton) drag(ScreenCoordinates::toGlobal(mouse.globalPosition()));
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton) release();
        return true;
    case QEvent::Wheel: {
        auto& wheel = static_cast<QWheelEvent&>(event);
        if (!onScroll) {
            event.ignore();
            return true;
        }
        // Trackpads scroll in pixels, wheels in notches of 120.
        const bool precise = !wheel.pixelDelta().isNull();
        // Dividing by 120.0 keeps part notches: an angle of 60 gives 0.5.
        const double delta = precise ? wheel.pixelDelta().y() : wheel.angleDelta().y() / 120.0;
        // A sideways turn asks for no change of size.
        if (delta != 0) onScroll(delta, precise);
        return true;
    }
    case QEvent::NativeGesture: {
        const auto& gesture = static_cast<const QNativeGestureEvent&>(event);
        if (gesture.gestureType() != Qt::ZoomNativeGesture || !onMagnify) return false;
        onMagnify(gesture.value());
        return true;
    }
    default: return false;
    }
}

void SpritePointer::showMenu(const std::function<std::unique_ptr<QMenu>()>& provide, std::unique_ptr<QMenu>& shown,
                             const QPointF& at) {
    if (!provide) return;
    // popup returns while the menu is still open, so the caller's pointer has to own it; the
    // assignment also destroys the menu shown before.
    shown = provide();
    if (shown) shown->popup(at.toPoint());
}

QImage SpritePointer::drawnShape(const QWidget& view, double scale, const std::function<void(QPainter&)>& draw) {
    const int columns = static_cast<int>(std::lround(view.width() * scale));
    const int rows = static_cast<int>(std::lround(view.height() * scale));
    if (columns <= 0 || rows <= 0) return QImage();
    QImage image(columns, rows, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, draw works in the view's points although the image is sized in device
    // pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        draw(painter);
    }
    return image;
}

} // namespace quillabode
