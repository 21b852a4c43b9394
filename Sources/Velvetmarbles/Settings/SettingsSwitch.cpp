/*
 * Paints a checkable button as a track and a knob, both drawn from the checked, enabled and focus
 * states; QAbstractButton handles the clicks, keys and toggling.
 */
#include "Settings/SettingsSwitch.hpp"

#include "Settings/SettingsStyle.hpp"

#include <QPainter>

namespace quillabode {

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves the ring its room: at 42 by 26 the track is 36 by 20 and the knob 16
    // across, its left edge at 5 when off and 21 when on.
    const QRectF track = QRectF(rect()).adjusted(3, 3, -3, -3);
    QColor fill = isChecked() ? palette().color(QPalette::Highlight) : QColor(128, 128, 128, 110);
    // Scales the alpha the fill already has, so the translucent grey of the off state fades too,
    // from 110 to about 50.
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus())
        SettingsStyle::drawFocusRing(painter, QRectF(rect()), height() / 2.0, SettingsStyle::focusRingColor(palette()));
}

} // namespace quillabode
