/*
 * Draws the focus ring after the base class has painted, so the groove and knob cannot cover it;
 * StrongFocus accepts focus by Tab and by click.
 */
#include "Settings/SettingsSlider.hpp"

#include "Settings/SettingsStyle.hpp"

#include <QPainter>

namespace quillabode {

SettingsSlider::SettingsSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) { setFocusPolicy(Qt::StrongFocus); }

void SettingsSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    SettingsStyle::drawFocusRing(painter, QRectF(rect()), 5, SettingsStyle::focusRingColor(palette()));
}

} // namespace quillabode
