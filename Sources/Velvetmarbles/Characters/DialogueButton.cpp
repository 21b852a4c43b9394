/*
 * Draws a push button by hand in pixel style and feeds keyboard and pointer state into that
 * drawing. The setters and the hover and focus handlers do no painting themselves: they change or
 * note state and call `update()`, and `paintEvent` later reads it all together. Layout is worked
 * out with y up and turned over by `flipped` just before painting. Clicks, the pressed state and
 * the enabled state come from `QAbstractButton`, so the overridden handlers pass their events on
 * to it.
 */
#include "Characters/DialogueButton.hpp"

#include "Characters/DialoguePainting.hpp"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

QFont fontFor(DialogueButton::Treatment treatment) {
    QFont font;
    font.setPixelSize(treatment == DialogueButton::Treatment::primary ? 14 : 12);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

DialogueButton::DialogueButton(const QString& title, Treatment treatment, QWidget* parent)
    : QAbstractButton(parent), treatment_(treatment) {
    setText(title);
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setFont(fontFor(treatment));
}

// The font depends on the treatment, 14 pixels for primary and 12 for the others, so both must
// change together or the title would be measured and drawn at the old size.
void DialogueButton::setTreatment(Treatment treatment) {
    if (treatment == treatment_) return;
    treatment_ = treatment;
    setFont(fontFor(treatment));
    update();
}

void DialogueButton::setDialoguePalette(const DialoguePalette& palette) {
    palette_ = palette;
    update();
}

void DialogueButton::setSymbol(Symbol symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void DialogueButton::setFocusStyle(FocusStyle style) {
    if (style == focusStyle_) return;
    focusStyle_ = style;
    update();
}

void DialogueButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DialogueButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// `paintEvent` asks `hasFocus()` directly and no focus flag is kept, so gaining and losing focus
// each need a repaint to show or remove the mark.
void DialogueButton::focusInEvent(QFocusEvent* event) {
    update();
    QAbstractButton::focusInEvent(event);
}

void DialogueButton::focusOutEvent(QFocusEvent* event) {
    update();
    QAbstractButton::focusOutEvent(event);
}

void DialogueButton::keyPressEvent(QKeyEvent* event) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && activatesOnReturn_ && isEnabled() && hasFocus()) {
        click();
        event->accept();
        // Returning here keeps the base class from handling the same key press after the click.
        return;
    }
    // Space presses a focused button here as anywhere.
    QAbstractButton::keyPressEvent(event);
}

void DialogueButton::paintEvent(QPaintEvent*) {
    using namespace DialoguePainting;
    const double w = width();
    const double h = height();
    const Rect bounds(0, 0, w, h);
    const bool primary = treatment_ == Treatment::primary;
    const bool highlighted = isDown();

    QPainter painter(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setPen(Qt::NoPen);

    const QPainterPath background = steppedPath(flipped(bounds.insetBy(2, 2), h), 3);
    // A primary button has a filled face in every state; the other treatments show the panel
    // behind them until an enabled one is hovered or pressed.
    if (primary) {
        painter.fillPath(background, color(highlighted || hovered_ ? palette_.pressed : palette_.ink));
    } else if (isEnabled() && (hovered_ || highlighted)) {
        painter.fillPath(background, color(palette_.hover));
    }

    // hasFocus() holds only while the button is the focus of the active window.
    if (hasFocus()) {
        if (focusStyle_ == FocusStyle::underline) {
            // The line lies 4 above the bottom: in a button 30 tall, `flipped` puts its top at 30
            // - 5 = 25. The `max` keeps the width from going negative in a button narrower than
            // 24.
            painter.fillRect(flipped(Rect(12, 4, std::max(w - 24, 0.0), 1), h), color(palette_.ink, 0.5));
        } else {
            QPen pen(color(primary ? palette_.accent : palette_.ink), 2);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.strokePath(steppedPath(flipped(bounds.insetBy(5, 5), h), 2), pen);
        }
    }

    QColor foreground = color(primary ? palette_.paper : palette_.ink);
    // Title, symbol and cross all take this colour, so fading it here dims whichever of them is
    // drawn.
    if (!isEnabled()) foreground.setAlphaF(0.45f);

    // Fills a rectangle given with y up.
    const auto fill = [&](double x, double y, double width, double height) {
        painter.fillRect(flipped(Rect(x, y, width, height), h), foreground);
    };

    if (treatment_ == Treatment::close) {
        const double cx = std::floor(bounds.midX());
        const double cy = std::floor(bounds.midY());
        // Two diagonals of 2 by 2 squares, moved by 2 at each step so that they meet corner to
        // corner. From `cx - 5` to `cx + 5` the cross is 10 wide, and the floored centre keeps it
        // on whole pixels.
        for (const int i : {-4, -2, 0, 2, 4}) {
            fill(cx + i - 1, cy + i - 1, 2, 2);
            fill(cx + i - 1, cy - i - 1, 2, 2);
        }
    } else {
        const QFontMetricsF metrics(font());
        const double titleWidth = metrics.horizontalAdvance(text());
        const double titleHeight = metrics.height();
        const bool drawsSymbol = primary && symbol_ != Symbol::none;
        const double slot = drawsSymbol ? 20 : 0;
        // Symbol and title are centred as one block: with a width of 120, a title of 60 and a slot
        // of 20, x is 20 and the title starts at 40. Flooring keeps the symbol's edges on whole
        // pixels.
        const double x = std::floor((w - titleWidth - slot) * 0.5);
        if (drawsSymbol) {
            const double y = std::floor(bounds.midY() - 5);
            switch (symbol_) {
            case Symbol::play:
                // Three columns 3 wide and 10, 6 and 2 tall, each raised by 2 more, step down to a
                // point on the right.
                fill(x, y, 3, 10);
                fill(x + 3, y + 2, 3, 6);
                fill(x + 6, y + 4, 3, 2);
                break;
            case Symbol::pause:
                fill(x, y, 3, 10);
                fill(x + 6, y, 3, 10);
                break;
            case Symbol::conversation:
                // The outline stands 2 above the symbol's base, which leaves room for the small
                // tail filled below it.
                painter.strokePath(steppedPath(flipped(Rect(x, y + 2, 11, 8), h), 2), QPen(foreground, 1));
                fill(x + 2, y, 2, 3);
                break;
            case Symbol::none: break;
            }
        }
        // Smoothing comes on after the pixel shapes are drawn, so the title gets soft edges and
        // they keep hard ones.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(foreground);
        painter.setFont(font());
        const double titleY = std::floor((h - titleHeight) * 0.5);
        painter.drawText(flipped(Rect(x + slot, titleY, titleWidth + 1, titleHeight), h),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
    painter.restore();
}

} // namespace quillabode
