#pragma once

#include "Characters/DialoguePalette.hpp"
#include "Foundation/Color.hpp"
#include "Foundation/Geometry.hpp"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QLabel;
class QPainter;

namespace quillabode {

/// Drawing helpers shared by the dialogue buttons and every panel that speaks for a character. Rectangles in
/// the dialogue layouts count y upwards from the bottom of the widget, as the layouts are written; `flipped`
/// turns one into the widget's own y-down coordinates.
namespace DialoguePainting {

QColor color(const Color& color);
QColor color(const Color& color, double alpha);

/// The desktop's own font at a size in pixels: the panels are laid out in pixels, so text keeps its place
/// whatever point size the desktop sets.
QFont font(int pixels, QFont::Weight weight = QFont::Normal);
/// The same for figures that change in place (times, counts, percentages), so that they never jiggle: the
/// desktop's font itself where its ten digits are of equal width, else the fixed-pitch face.
QFont monospacedDigitFont(int pixels, QFont::Weight weight = QFont::Normal);
/// Whether the ten digits of `font` all advance by the same width.
bool hasEqualDigits(const QFont& font);

/// The text as it fits `lines` lines of `width` in `font`, broken where word wrap breaks it (at spaces and after
/// hyphens, inside a word only when it is wider than the line) and joined with line breaks; a rest that would need
/// more lines ends the last one with an ellipsis, and `cut` says so.
QString fittedLines(const QString& text, const QFont& font, double width, int lines, bool& cut);

/// Draws `label`'s text in `color`.
void setTextColor(QLabel& label, const QColor& color);

/// The stepped-corner outline of `rect`, notched by `cut` at each corner.
QPainterPath steppedPath(const QRectF& rect, double cut);

/// A rectangle given with y up in a widget `height` points tall, in the widget's y-down coordinates.
QRectF flipped(const Rect& rect, double height);

/// The speech bubble behind a panel's content: shadow, outline, ring and face as stepped rectangles around
/// `bubble` (y up), then the side pointer aimed at `pointerY` (y up, kept 24 points inside the bubble's
/// ends). Antialiasing is off while it draws.
void drawBubble(QPainter& painter, const Rect& bubble, double height, const DialoguePalette& palette,
                bool pointerOnLeft, double pointerY);

/// The height (y up) the bubble's pointer is drawn at.
double clampedPointerY(const Rect& bubble, double pointerY);

} // namespace DialoguePainting

} // namespace quillabode
