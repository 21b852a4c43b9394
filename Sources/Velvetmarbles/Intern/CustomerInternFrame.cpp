/*
 * Paints the bubble's body and its pointer from the side and height last given to setPointer(). A
 * change schedules a repaint, and paintEvent() hands its painter to paint(), which also accepts a
 * painter from elsewhere. bodyRect() uses the same geometry as paint(), so the content stays on
 * the drawn body.
 */
#include "Intern/CustomerInternFrame.hpp"

#include "Characters/DialoguePainting.hpp"
#include "Intern/CustomerInternBubbleGeometry.hpp"

#include <QPainter>

#include <algorithm>

namespace quillabode {

CustomerInternFrame::CustomerInternFrame(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void CustomerInternFrame::setPointer(bool onLeft, double y) {
    // Re-anchored on every pointer pass while open: only a change is drawn.
    if (onLeft == pointerOnLeft_ && y == pointerY_) return;
    pointerOnLeft_ = onLeft;
    pointerY_ = y;
    update();
}

QRect CustomerInternFrame::bodyRect() const {
    const Rect body = CustomerInternBubbleGeometry::bodyRect(Size{double(width()), double(height())}, pointerOnLeft_);
    return DialoguePainting::flipped(body, height()).toRect();
}

void CustomerInternFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter);
}

void CustomerInternFrame::paint(QPainter& painter) const {
    using namespace DialoguePainting;
    const double w = width();
    const double h = height();
    const Rect body = CustomerInternBubbleGeometry::bodyRect(Size{w, h}, pointerOnLeft_);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    // Each layer covers the middle of the one before, leaving a 3-unit ink ring and a 3-unit
    // accent ring around the paper.
    painter.fillPath(steppedPath(flipped(body, h), 3), color(palette_.ink));
    painter.fillPath(steppedPath(flipped(body.insetBy(3, 3), h), 3), color(palette_.accent));
    painter.fillPath(steppedPath(flipped(body.insetBy(6, 6), h), 3), color(palette_.paper));

    const double x0 = pointerOnLeft_ ? body.minX() : body.maxX();
    const double d = pointerOnLeft_ ? -1 : 1;
    // At a height of 200, a pointer at 10 moves to 24 and one at 190 to 176. Below a height of 48
    // the lower limit wins.
    const double p = std::max(24.0, std::min(pointerY_, h - 24));
    // Rectangles with y up, as the bubble is laid out.
    const auto fill = [&](double reach, double bottom, double width, double height, const Color& colour) {
        // Each piece starts at the body's edge: a reach of 12 covers x0 - 12 to x0 on the left,
        // and x0 to x0 + 12 on the right.
        painter.fillRect(flipped(Rect(std::min(x0, x0 + reach * d), bottom, width, height), h), color(colour));
    };
    fill(12, p - 3, 12, 6, palette_.ink);
    fill(8, p - 6, 8, 12, palette_.ink);
    fill(6, p - 2, 6, 4, palette_.accent);
    painter.restore();
}

} // namespace quillabode
