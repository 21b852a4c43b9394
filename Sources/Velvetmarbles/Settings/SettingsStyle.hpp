#pragma once

#include <QFont>

class QLabel;
class QWidget;

namespace quillabode {

/// The fonts and colours every settings form shares: sizes in points as on the desktop (one point is
/// one device-independent pixel), and the secondary colour for notes and units.
namespace SettingsStyle {

/// The application font at that size and weight.
QFont systemFont(int points, QFont::Weight weight = QFont::Normal);
/// The same with digits of equal width, for numbers that change under the pointer.
QFont monospacedDigitFont(int points);
/// A plain-text label in the font; secondary labels are drawn in the dimmed text colour.
QLabel* label(const QString& text, int points, QFont::Weight weight = QFont::Normal, bool secondary = false,
              QWidget* parent = nullptr);
void makeSecondary(QWidget* widget);

} // namespace SettingsStyle

} // namespace quillabode
