/*
 * Walks a widget tree and compares the width each visible label or standard button needs for its
 * text with the width it has now. find() collects the widgets and sends each to the check for its
 * type, which adds a line to the shared result list when the text does not fit. Nothing is changed
 * in the widgets. The window must be shown and laid out first, as hidden widgets are skipped.
 */
#include "Settings/ClippedTexts.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

constexpr QChar ellipsis(0x2026);

QString described(const QWidget& widget, const QString& text, double needed, double has) {
    // The need is rounded up and the room down, so a near miss still reads as one: 100.6 against
    // 100.0 becomes "needs 101 has 100".
    return QString::fromUtf8(widget.metaObject()->className()) + QStringLiteral(" \"") + text +
           QStringLiteral("\" needs ") + QString::number(std::ceil(needed)) + QStringLiteral(" has ") +
           QString::number(std::floor(has));
}

/// The tooltip as plain text: rows escape theirs for the rich-text tooltips.
QString plainToolTip(const QWidget& widget) {
    if (!Qt::mightBeRichText(widget.toolTip())) return widget.toolTip();
    QTextDocument document;
    document.setHtml(widget.toolTip());
    return document.toPlainText();
}

void checkLabel(const QLabel& label, std::vector<QString>& found) {
    const QString text = label.text();
    // Text on several lines cannot be judged by one line's width. Rich text is skipped next for a
    // like reason: its markup would be measured as letters.
    if (text.isEmpty() || label.wordWrap() || text.contains(QLatin1Char('\n'))) return;
    if (label.textFormat() != Qt::PlainText && Qt::mightBeRichText(text)) return;
    const QFontMetricsF metrics(label.font());
    const double needed = metrics.horizontalAdvance(text);
    // An unset indent is -1 and counts as 0. With 120 pixels of contents and a margin of 2, 116
    // remain; the half pixel of tolerance below lets 116.4 pass and reports 116.6.
    const double has = label.contentsRect().width() - 2 * label.margin() - std::max(label.indent(), 0);
    if (needed > has + 0.5) {
        found.push_back(described(label, text, needed, has));
        return;
    }
    // Cut on purpose, with the whole text only in the tooltip or held aside.
    if (!text.endsWith(ellipsis)) return;
    QString full = label.property("fullText").toString();
    if (full.isEmpty()) full = plainToolTip(label);
    // "Long na…" with "Long name here" behind it is reported, 14 characters against 8. A full text
    // that itself ends with an ellipsis, such as a menu-like title, is not taken as cut.
    if (full.size() > text.size() && !full.endsWith(ellipsis))
        found.push_back(described(label, text, metrics.horizontalAdvance(full), has));
}

void checkButton(const QAbstractButton& button, std::vector<QString>& found) {
    const QString text = button.text();
    if (text.isEmpty()) return;
    // Only the standard buttons: subclasses (the dialogue buttons, the switches) draw and size their own.
    const QString kind = QString::fromUtf8(button.metaObject()->className());
    if (kind != QStringLiteral("QPushButton") && kind != QStringLiteral("QCheckBox") &&
        kind != QStringLiteral("QRadioButton"))
        return;
    double needed = button.sizeHint().width();
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        // A push button's size hint has a style minimum: only its text, icon, arrow and padding count.
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = text;
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        if (push->menu()) option.features |= QStyleOptionButton::HasMenu;
        const QFontMetrics metrics(push->font());
        QSize content(metrics.horizontalAdvance(text), metrics.height());
        if (!push->icon().isNull()) content.rwidth() += push->iconSize().width() + 4;
        if (push->menu()) content.rwidth() += push->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, push);
        // The smaller width counts: with a hint of 80 and contents of 62, a button 70 wide is not
        // reported.
        needed = std::min<double>(
            needed, push->style()->sizeFromContents(QStyle::CT_PushButton, &option, content, push).width());
    }
    if (needed > button.width() + 0.5) found.push_back(described(button, text, needed, button.width()));
}

} // namespace

std::vector<QString> ClippedTexts::find(const QWidget& root) {
    std::vector<QString> found;
    // The root goes in by hand because findChildren() returns descendants only.
    std::vector<const QWidget*> widgets{&root};
    for (QWidget* child : root.findChildren<QWidget*>())
        widgets.push_back(child);
    for (const QWidget* widget : widgets) {
        if (!widget->isVisible()) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            checkLabel(*label, found);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            checkButton(*button, found);
    }
    return found;
}

} // namespace quillabode
