/*
 * Supplies settings widgets with fonts, plain-text labels, dimmed colours and a focus ring,
 * keeping no state of its own. Colours start from a palette or from a pair of ink and ground;
 * readableSecondary mixes such a pair and tests each shade with contrastRatio, which compares
 * luminances.
 */
#include "Settings/SettingsStyle.hpp"

#include "Characters/DialoguePainting.hpp"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace quillabode::SettingsStyle {

QFont systemFont(int points, QFont::Weight weight) {
    QFont font = QApplication::font();
    // Set in pixels, not points, so the size does not depend on the screen's DPI.
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

QFont monospacedDigitFont(int points) { return DialoguePainting::monospacedDigitFont(points); }

void makeSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    QColor color = palette.color(QPalette::WindowText);
    // Sets the alpha outright instead of scaling it, so a second call does not dim the widget
    // further.
    color.setAlphaF(0.55);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

namespace {

// Undoes the sRGB gamma of each channel before weighting; the weights add up to 1, so black gives
// 0 and white 1.
double luminance(const QColor& color) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double amount) {
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * amount),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double first = luminance(a);
    const double second = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter: black and white give
    // 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The amount is the ground's share of the mix: it starts at 45 percent and drops in steps of 5
// until a shade reaches 4.5. If none does, the ink comes back unmixed, whatever its own contrast.
QColor readableSecondary(const QColor& ink, const QColor& ground) {
    // As pale as the secondary texts, or less where the ground needs it.
    for (double amount = 0.45; amount > 0; amount -= 0.05) {
        const QColor shade = mixed(ink, ground, amount);
        if (contrastRatio(shade, ground) >= 4.5) return shade;
    }
    return ink;
}

QColor focusRingColor(const QPalette& palette) {
    // Reads the active group, so the ring looks the same in an inactive window; the full alpha
    // below undoes any dimming by makeSecondary.
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    color.setAlpha(255);
    return color;
}

void drawFocusRing(QPainter& painter, const QRectF& bounds, double radius, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 2));
    // The pen reaches one pixel to each side of its path, so the path is inset by one: bounds 20
    // wide are painted from 0 to 20. The radius shrinks by the same pixel to keep the outer corner
    // as asked.
    const QRectF ring = bounds.adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(ring, std::max(radius - 1, 0.0), std::max(radius - 1, 0.0));
    painter.restore();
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
