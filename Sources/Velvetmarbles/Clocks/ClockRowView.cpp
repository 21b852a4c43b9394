/*
 * Shows one clock as three labels inside a single focusable widget that acts like a button. The
 * owner fills row and calls apply(), which sets the texts, the accessible name and the hints, then
 * places the labels; a resize only places them again. Mouse release, Return, keypad Enter and the
 * accessible press all end in onClick, for the home row as well. Only the highlight behind the
 * labels is painted here, from the hover flag and the keyboard focus.
 */
#include "Clocks/ClockRowView.hpp"

#include "Characters/DialoguePainting.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>

namespace quillabode {

namespace {

/// A clock row as assistive technologies see it: a button named by its texts whose press does what a click does.
class ClockRowAccessible final : public QAccessibleWidget {
public:
    explicit ClockRowAccessible(ClockRowView* view) : QAccessibleWidget(view, QAccessible::Button) {}

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (!names.contains(pressAction())) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            auto* row = static_cast<ClockRowView*>(widget());
            // The row is a plain QWidget with no click() of its own, so the press calls the
            // callback directly. With no callback set it does nothing.
            if (row->onClick) row->onClick();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction()) return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }
};

QAccessibleInterface* describeRow(const QString&, QObject* object) {
    // A row being destroyed is a plain QWidget by then and gets Qt's own description.
    if (auto* row = dynamic_cast<ClockRowView*>(object)) return new ClockRowAccessible(row);
    // Null leaves objects of other classes to Qt's remaining factories.
    return nullptr;
}

} // namespace

ClockRowView::ClockRowView(const DialoguePalette& palette, QWidget* parent)
    : QWidget(parent), city_(new QLabel(this)), detail_(new QLabel(this)), time_(new QLabel(this)), palette_(palette) {
    // Plain text keeps a name that contains < or & from being read as markup.
    city_->setTextFormat(Qt::PlainText);
    detail_->setTextFormat(Qt::PlainText);
    // Built from escaped pieces only (timeHTML).
    time_->setTextFormat(Qt::RichText);
    city_->setFont(DialoguePainting::font(13, QFont::DemiBold));
    detail_->setFont(DialoguePainting::font(11, QFont::Normal));
    time_->setFont(DialoguePainting::monospacedDigitFont(22, QFont::Medium));
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DialoguePainting::setTextColor(*city_, DialoguePainting::color(palette_.ink));
    DialoguePainting::setTextColor(*detail_, DialoguePainting::color(palette_.ink, 0.62));
    DialoguePainting::setTextColor(*time_, DialoguePainting::color(palette_.ink));
    // The labels cover much of the row. Letting the mouse through them keeps hover and clicks with
    // the row, in the row's own coordinates.
    for (QLabel* label : {city_, detail_, time_})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    static const bool described = [] {
        QAccessible::installFactory(describeRow);
        return true;
    }();
    (void)described;
    resize(268, 54);
}

// Empty pieces are dropped, so white space at the ends doesn't count as a piece. "21:41" is one
// piece and stays whole, and so does "PM 9:41", whose second piece holds digits. In those cases
// the text is returned as it came, white space included.
ClockRowView::TimeText ClockRowView::timeText(const QString& time) {
    static const QRegularExpression separators(QStringLiteral("[ \\t\\x{202F}\\x{00A0}]+"));
    const QStringList pieces = time.split(separators, Qt::SkipEmptyParts);
    static const QRegularExpression digit(QStringLiteral("\\d"));
    if (pieces.size() == 2 && !pieces[1].contains(digit)) return TimeText{pieces[0], pieces[1]};
    return TimeText{time, QString()};
}

QString ClockRowView::timeHTML(const TimeText& text, const DialoguePalette& palette) {
    // The pre style keeps the white space of a text that was left whole.
    QString html = QStringLiteral("<span style=\"white-space:pre\">") + text.large.toHtmlEscaped();
    if (!text.small.isEmpty()) {
        const QColor faded = DialoguePainting::color(palette.ink, 0.62);
        // Named, so that the day period stays in the desktop's font where the figures had to give way to a
        // fixed-pitch face.
        const QString family = DialoguePainting::font(12).family().remove(QLatin1Char('\'')).toHtmlEscaped();
        // Red, green and blue are whole numbers up to 255, while alpha is a fraction up to 1. The
        // day period is added after the arg() calls, so a percent sign in it can't be taken for a
        // place marker.
        html += QStringLiteral("\u2009<span style=\"font-family:'%1'; font-size:12px; font-weight:600; "
                               "color:rgba(%2,%3,%4,%5)\">")
                    .arg(family)
                    .arg(faded.red())
                    .arg(faded.green())
                    .arg(faded.blue())
                    .arg(faded.alphaF()) +
                text.small.toHtmlEscaped() + QStringLiteral("</span>");
    }
    return html + QStringLiteral("</span>");
}

void ClockRowView::apply() {
    // Without a row the labels keep what they showed before. Changing row has no visible effect
    // until this method runs.
    if (!row) return;
    const QString city = QString::fromStdString(row->city);
    const QString detail = QString::fromStdString(row->detail);
    const QString time = QString::fromStdString(row->time);
    city_->setText(city);
    detail_->setText(detail);
    time_->setText(timeHTML(timeText(time), palette_));
    // Built from the undivided time, not from the markup, giving for example "Oslo, 9:41 PM, 1 hr
    // ahead".
    setAccessibleName(city + QStringLiteral(", ") + time + QStringLiteral(", ") + detail);
    // Both branches set both texts, so a view reused for another clock keeps no hint from the
    // earlier one.
    if (row->isHome) {
        setAccessibleDescription(QStringLiteral("Home city. Change it in Settings."));
        setToolTip(QStringLiteral("Your home city · change it in Settings"));
    } else {
        setAccessibleDescription(QStringLiteral("Click to change this city"));
        setToolTip(QStringLiteral("Click to change"));
    }
    layoutLabels();
}

void ClockRowView::layoutLabels() {
    const double w = width();
    const double h = height();
    const auto place = [h](QLabel* label, const Rect& frame) {
        label->setGeometry(DialoguePainting::flipped(frame, h).toRect());
    };
    // Frames are given y up. At 268 by 54 the city covers 8 to 26 from the top, the detail 29 to
    // 44 and the time 13 to 41. The time's frame ends 8 short of the right edge, and its right
    // alignment holds the figures there.
    place(city_, Rect(8, h / 2 + 1, 0.6 * w, 18));
    place(detail_, Rect(8, h / 2 - 17, 0.6 * w, 15));
    place(time_, Rect(0.45 * w, (h - 28) / 2, 0.55 * w - 8, 28));
}

void ClockRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLabels();
}

void ClockRowView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (onClick) onClick();
        event->accept();
        return;
    case Qt::Key_Tab:
        // Accepted whether or not the focus moved, so Tab doesn't travel on to the parent.
        focusNextPrevChild(true);
        event->accept();
        return;
    case Qt::Key_Backtab:
        focusNextPrevChild(false);
        event->accept();
        return;
    // The base class ignores keys it has no use for, which lets the parent handle them.
    default: QWidget::keyPressEvent(event);
    }
}

void ClockRowView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The home row is changed in Settings, so it never invites a click by lighting up.
    if (row && !row->isHome) {
        hovered_ = true;
        update();
    }
}

void ClockRowView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Cleared without asking about the row, so one that became the home clock while lit doesn't
    // stay lit once the pointer has gone.
    hovered_ = false;
    update();
}

void ClockRowView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A press that is dragged off the row and released outside doesn't count as a click.
    if (rect().contains(event->position().toPoint()) && onClick) onClick();
}

void ClockRowView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ClockRowView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ClockRowView::paintEvent(QPaintEvent*) {
    if (!hovered_ && !hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Full width, but 2 short at top and bottom: a row 54 high gets a band of 50, which leaves a
    // gap between neighbouring rows.
    const QRectF bounds = QRectF(rect()).adjusted(0, 2, 0, -2);
    painter.fillPath(DialoguePainting::steppedPath(bounds, 3), DialoguePainting::color(palette_.hover));
}

} // namespace quillabode
