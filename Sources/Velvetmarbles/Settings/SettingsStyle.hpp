#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QLabel;
class QPainter;
class QPalette;
class QWidget;

namespace quillabode {

/// The fonts and colours every settings form shares: sizes in points as on the desktop (one point is
/// one device-independent pixel), and the secondary colour for notes and units.
namespace SettingsStyle {

/// The application font at that size and weight.
QFont systemFont(int points, QFont::Weight weight = QFont::Normal);
/// The same with digits of equal width, for numbers that change under the pointer: the application font
/// itself where its digits are already of equal width (DialoguePainting::monospacedDigitFont).
QFont monospacedDigitFont(int points);
/// A plain-text label in the font; secondary labels are drawn in the dimmed text colour.
QLabel* label(const QString& text, int points, QFont::Weight weight = QFont::Normal, bool secondary = false,
              QWidget* parent = nullptr);
void makeSecondary(QWidget* widget);

/// The contrast ratio of two opaque colours as accessibility guidelines define it: 1 (same) to 21.
double contrastRatio(const QColor& a, const QColor& b);
/// A quieter shade of `ink` on `ground` for headings, still at least 4.5 : 1 against the ground.
QColor readableSecondary(const QColor& ink, const QColor& ground);

/// The keyboard focus ring's colour: the text colour, so that it stands apart from the highlight colour
/// that fills a switched-on toggle and a slider's groove.
QColor focusRingColor(const QPalette& palette);
/// Draws the focus ring, two pixels wide, just inside `bounds`.
void drawFocusRing(QPainter& painter, const QRectF& bounds, double radius, const QColor& color);

} // namespace SettingsStyle

} // namespace quillabode
