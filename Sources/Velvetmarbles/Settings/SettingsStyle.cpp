#include "Settings/SettingsStyle.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>

namespace quillabode::SettingsStyle {

QFont systemFont(int points, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

QFont monospacedDigitFont(int points) {
    // Tabular figures where the font has them, else a fixed-pitch face.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(points);
    return font;
}

void makeSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* label(const QString& text, int points, QFont::Weight weight, bool secondary, QWidget* parent) {
    auto* result = new QLabel(parent);
    // Names and roles come from pack files: never read them as markup.
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setFont(systemFont(points, weight));
    if (secondary) makeSecondary(result);
    return result;
}

} // namespace quillabode::SettingsStyle
