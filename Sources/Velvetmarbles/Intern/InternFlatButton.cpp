/*
 * Paints flat buttons as a filled rectangle with a centred title, the two concrete kinds differing
 * only in the weight, colours and opacities they hand to the base.
 */
#include "Intern/InternFlatButton.hpp"

#include "Characters/DialoguePainting.hpp"

#include <QPainter>

namespace quillabode {

InternFlatButton::InternFlatButton(const QString& title, QFont::Weight weight, Color background, double resting,
                                   double pressed, std::optional<Color> foreground, QWidget* parent)
    : QAbstractButton(parent), background_(background), restingOpacity_(resting), pressedOpacity_(pressed),
      foreground_(foreground) {
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(weight);
    setFont(titleFont);
    // Expanding sideways lets a layout stretch the button across its share of the row, while the
    // height stays at the hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize InternFlatButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // A title 50 wide and 16 high asks for 74 by 28.
    return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 12};
}

void InternFlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), DialoguePainting::color(background_, backgroundOpacity()));
    // Without a foreground of its own the colour is read from the palette at each paint, so it
    // follows a palette change.
    painter.setPen(foreground_ ? DialoguePainting::color(*foreground_) : palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

InternPrimaryButton::InternPrimaryButton(const QString& title, QWidget* parent)
    : InternFlatButton(title, QFont::DemiBold, DialoguePalette::intern.ink, 1.0, 0.8, DialoguePalette::intern.paper,
                       parent) {}

InternSecondaryButton::InternSecondaryButton(const QString& title, QWidget* parent)
    : InternFlatButton(title, QFont::Medium, DialoguePalette::intern.accent, 0.2, 0.45, std::nullopt, parent) {}

} // namespace quillabode
