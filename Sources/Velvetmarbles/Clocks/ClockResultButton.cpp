/*
 * Paints one search result without child widgets: city on the left, region beneath it, time on the
 * right. The constructor takes the three texts and nothing here changes them later; the look then
 * depends on the hover flag, Qt's own pressed and focus states, and the public selected flag. The
 * hover and focus handlers record or pass on the change and ask for a repaint. Painting and
 * regionRect() measure the time with the same font method, so the region's box agrees with the
 * time drawn beside it.
 */
#include "Clocks/ClockResultButton.hpp"

#include "Characters/DialoguePainting.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillabode {

namespace {

/// A result as assistive technologies see it: a button whose value says whether it is the keyboard selection.
class ClockResultAccessible final : public QAccessibleWidget {
public:
    explicit ClockResultAccessible(ClockResultButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    // The selection is read from the button at the time of the question, so no copy has to be kept
    // in step. The name falls back to the button's text, which the constructor sets to the city.
    QString text(QAccessible::Text kind) const override {
        const auto* button = static_cast<ClockResultButton*>(widget());
        if (kind == QAccessible::Value) return button->selected ? QStringLiteral("Selected") : QString();
        if (kind == QAccessible::Name && button->accessibleName().isEmpty()) return button->text();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // The check keeps the press action from being listed twice.
        if (!names.contains(pressAction())) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            // click() takes the route of a mouse click, so the clicked signal is sent and a
            // disabled button does nothing.
            static_cast<ClockResultButton*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface* describeResult(const QString&, QObject* object) {
    // A button being destroyed is a plain QWidget by then and gets Qt's own description.
    if (auto* button = dynamic_cast<ClockResultButton*>(object)) return new ClockResultAccessible(button);
    // Null lets Qt try its other factories, since this one is also asked about objects of other
    // classes.
    return nullptr;
}

} // namespace

ClockResultButton::ClockResultButton(std::string city, std::string region, std::string time,
                                     const DialoguePalette& palette, QWidget* parent)
    : QAbstractButton(parent), city_(std::move(city)), region_(std::move(region)), time_(std::move(time)),
      palette_(palette) {
    // Reads the member, because the parameter has already been moved from.
    setText(QString::fromStdString(city_));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Factories serve the whole process, so the static installs this one once, when the first
    // button is built.
    static const bool described = [] {
        QAccessible::installFactory(describeResult);
        return true;
    }();
    (void)described;
    resize(268, 40);
}

QFont ClockResultButton::nameFont() const {
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont ClockResultButton::timeFont() const { return DialoguePainting::monospacedDigitFont(12); }

QFont ClockResultButton::regionFont() const {
    QFont font;
    font.setPixelSize(10);
    return font;
}

// At 268 by 40 with a time 50 wide, the box is 268 - 24 - 50 = 194 wide and runs from 21 to 34
// below the top. The 24 is 8 at either edge plus 8 between region and time. A time that leaves no
// room gives a width of 0, not a negative one.
QRectF ClockResultButton::regionRect() const {
    const double timeWidth = QFontMetricsF(timeFont()).horizontalAdvance(QString::fromStdString(time_));
    const double middle = std::floor(height() / 2.0);
    // y up: the box begins 1 point below the middle line and is 13 points high.
    const Rect upward(8, middle - 1 - 13, std::max(0.0, width() - 24 - timeWidth), 13);
    return DialoguePainting::flipped(upward, height());
}

void ClockResultButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // selected is a plain field, so whoever changes it must also call update(); otherwise the
    // highlight changes only at the next repaint.
    if (hovered_ || isDown() || selected || hasFocus()) {
        painter.save();
        // Keeps the stepped corners hard; restore() then gives the text its former render hints.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(DialoguePainting::steppedPath(QRectF(rect()).adjusted(2, 2, -2, -2), 3),
                         DialoguePainting::color(palette_.hover));
        painter.restore();
    }
    const double h = height();
    const double middle = std::floor(h / 2.0);
    const QString name = QString::fromStdString(city_);
    const QFontMetricsF nameMetrics(nameFont());
    painter.setFont(nameFont());
    painter.setPen(DialoguePainting::color(palette_.ink));
    if (region_.empty()) {
        const double bottom = std::floor((h - nameMetrics.height()) / 2);
        painter.drawText(QRectF(8, h - bottom - nameMetrics.height(), width() - 16, nameMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    } else {
        // The name's line box ends 1 point above the middle line (y up), so its top is that far down.
        const double lineBottomUp = middle + 1;
        painter.drawText(QRectF(8, h - lineBottomUp - nameMetrics.height(), width() - 16, nameMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        painter.setFont(regionFont());
        painter.setPen(DialoguePainting::color(palette_.ink, 0.55));
        const QRectF box = regionRect();
        const QString region =
            QFontMetricsF(regionFont()).elidedText(QString::fromStdString(region_), Qt::ElideRight, box.width());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, region);
    }
    const QString time = QString::fromStdString(time_);
    const QFontMetricsF timeMetrics(timeFont());
    painter.setFont(timeFont());
    painter.setPen(DialoguePainting::color(palette_.ink, 0.62));
    const double timeWidth = timeMetrics.horizontalAdvance(time);
    const double timeBottom = std::floor((h - timeMetrics.height()) / 2);
    // The box is one unit wider than the measured time, which leaves slack for rounding.
    painter.drawText(
        QRectF(width() - 8 - timeWidth, h - timeBottom - timeMetrics.height(), timeWidth + 1, timeMetrics.height()),
        Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, time);
}

void ClockResultButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void ClockResultButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

void ClockResultButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // Runs before the repaint is asked for, so a change the callback makes to selected shows in
    // it. The button must still exist when the callback returns.
    if (onFocus) onFocus();
    update();
}

void ClockResultButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

} // namespace quillabode
