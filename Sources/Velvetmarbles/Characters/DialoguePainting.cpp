/*
 * Turns the y-up layouts and palette colours of the dialogue panels into Qt drawing, and fits text
 * and fonts to them. `drawBubble` builds the speech bubble from the smaller helpers: `flipped`
 * converts each rectangle, `steppedPath` outlines it and `color` supplies the fill. The functions
 * keep no state between calls; those that draw or recolour work on the painter or label they are
 * given.
 */
#include "Characters/DialoguePainting.hpp"

#include "Characters/ZozedDialogueStyle.hpp"
#include "Platform/QtPanelWindow.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>

namespace quillabode {

QColor DialoguePainting::color(const Color& color) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

QColor DialoguePainting::color(const Color& value, double alpha) { return color(value.withAlpha(alpha)); }

QFont DialoguePainting::font(int pixels, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Lays the text out line by line until the last permitted one, which takes the whole remaining
// text and elides it. `lines` should be at least 1: with 0 the test for the last line never
// matches, and the text comes back whole with `cut` false.
QString DialoguePainting::fittedLines(const QString& text, const QFont& font, double width, int lines, bool& cut) {
    cut = false;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (static_cast<int>(shown.size()) == lines - 1) {
            // With `lines` at 2, this is reached when one line is already kept. The rest runs to
            // the end of the text, not just to the end of this line, so eliding it shows whether
            // anything is left over.
            const QString rest = text.mid(line.textStart()).trimmed();
            shown << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            cut = shown.back() != rest;
            break;
        }
        // Trimming drops the space at which the line was broken, which would otherwise stay at its
        // end.
        shown << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return shown.join(QChar('\n'));
}

QFont DialoguePainting::monospacedDigitFont(int pixels, QFont::Weight weight) {
    const QFont own = font(pixels, weight);
    if (hasEqualDigits(own)) return own;
    // Qt cannot ask a face for its tabular figures, so one without them gives way to the fixed-pitch face.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(pixels);
    fixed.setWeight(weight);
    return fixed;
}

// Compares the widths exactly, so even a small difference between digits counts as unequal.
bool DialoguePainting::hasEqualDigits(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) != zero) return false;
    return true;
}

void DialoguePainting::setTextColor(QLabel& label, const QColor& color) {
    // Starting from the label's present palette keeps its other colours as they are.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

QPainterPath DialoguePainting::steppedPath(const QRectF& rect, double cut) {
    // The outline is symmetric top to bottom, so the y-down rectangle gives the same shape.
    const auto corners = ZozedDialogueStyle::steppedRect(Rect(rect.x(), rect.y(), rect.width(), rect.height()), cut);
    QPainterPath path;
    path.moveTo(corners[0].x, corners[0].y);
    for (size_t i = 1; i < corners.size(); ++i)
        path.lineTo(corners[i].x, corners[i].y);
    path.closeSubpath();
    return path;
}

QRectF DialoguePainting::flipped(const Rect& rect, double height) {
    // The top edge in y-down coordinates is the distance from the widget's top to `maxY`. In a
    // widget 100 tall, a rectangle from y 10 to 30 gets its top at 70 and keeps its height of 20.
    return QRectF(rect.minX(), height - rect.maxY(), rect.width(), rect.height());
}

double DialoguePainting::clampedPointerY(const Rect& bubble, double pointerY) {
    // For a bubble from 0 to 100, a pointer at 95 is held at 76. In a bubble shorter than 48 the
    // two limits cross and the outer `max` wins, giving `minY + 24`; `std::clamp` must not be
    // called with crossed limits.
    return std::max(std::min(pointerY, bubble.maxY() - 24), bubble.minY() + 24);
}

void DialoguePainting::drawBubble(QPainter& painter, const Rect& bubble, double height, const DialoguePalette& palette,
                                  bool pointerOnLeft, double pointerY) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    // Under a bounding shape a faint shadow would show as a dark band: the bubble goes without it there.
    if (QtPanelWindow::drawsSoftEdges(dynamic_cast<const QWidget*>(painter.device())))
        painter.fillPath(steppedPath(flipped(bubble.offsetBy(2, -3), height), 5), color(palette.ink, 0.15));
    // Each fill covers the middle of the one before, so 2 points of ink and then 2 of accent stay
    // visible around the paper face. The order of the three must not change.
    painter.fillPath(steppedPath(flipped(bubble, height), 5), color(palette.ink));
    painter.fillPath(steppedPath(flipped(bubble.insetBy(2, 2), height), 4), color(palette.accent));
    painter.fillPath(steppedPath(flipped(bubble.insetBy(4, 4), height), 3), color(palette.paper));

    const double y = height - clampedPointerY(bubble, pointerY);
    const double x = pointerOnLeft ? bubble.minX() : bubble.maxX();
    // The sign mirrors the pointer, so the same offsets serve both sides: positive steps lead away
    // from the bubble.
    const double d = pointerOnLeft ? -1 : 1;
    painter.setBrush(color(palette.ink));
    painter.drawPolygon(QPolygonF({QPointF(x, y - 8), QPointF(x + 13 * d, y), QPointF(x, y + 8)}));
    painter.setBrush(color(palette.paper));
    // The paper triangle starts 3 inside the bubble's edge, over the outline and into the ring,
    // which opens the face into the pointer. Its tip stops at 8 where the ink reaches 13, leaving
    // an ink border.
    painter.drawPolygon(QPolygonF({QPointF(x - 3 * d, y - 5), QPointF(x + 8 * d, y), QPointF(x - 3 * d, y + 5)}));
    painter.restore();
}

} // namespace quillabode
