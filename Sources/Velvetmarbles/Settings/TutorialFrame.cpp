/*
 * Paints a speech bubble from its public fields, which the owner sets before calling update(). The
 * body is three filled rounded rectangles, each laid over the last, and the pointer is two
 * triangles drawn on top.
 */
#include "Settings/TutorialFrame.hpp"

#include "Characters/DialoguePainting.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace quillabode {

TutorialFrame::TutorialFrame(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

double TutorialFrame::tipHeight(double pointerY, double height) {
    // In a frame 100 tall, 64 stays 64, 90 becomes 76 and 5 becomes 24.
    return std::max(24.0, std::min(pointerY, height - 24));
}

void TutorialFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const QRectF body = QRectF(rect()).adjusted(sideMargin, endMargin, -sideMargin, -endMargin);
    const auto fill = [&](const QRectF& area, double radius, const Color& color) {
        QPainterPath path;
        path.addRoundedRect(area, radius, radius);
        painter.fillPath(path, DialoguePainting::color(color));
    };
    fill(body, 12, palette.ink);
    // Each inset of 2 also takes 2 off the radius, which keeps the corners parallel.
    fill(body.adjusted(2, 2, -2, -2), 10, palette.accent);
    fill(body.adjusted(4, 4, -4, -4), 8, palette.paper);

    // Qt counts y downwards; the tip height counts up from the bottom edge.
    const double y = height() - tipHeight(pointerY, height());
    const double x = pointerOnLeft ? body.left() : body.right();
    const double d = pointerOnLeft ? -1 : 1;
    painter.setBrush(DialoguePainting::color(palette.ink));
    painter.drawPolygon(QPolygonF({QPointF(x, y - 8), QPointF(x + 12 * d, y), QPointF(x, y + 8)}));
    painter.setBrush(DialoguePainting::color(palette.paper));
    // The paper triangle starts 3 inside the body, covering the ink edge so that face and pointer
    // join. Its tip ends 4 short of the ink tip, which leaves an outline.
    painter.drawPolygon(QPolygonF({QPointF(x - 3 * d, y - 5), QPointF(x + 8 * d, y), QPointF(x - 3 * d, y + 5)}));
}

} // namespace quillabode
