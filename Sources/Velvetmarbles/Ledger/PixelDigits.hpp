#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <array>
#include <map>

class QPainter;

namespace quillabode {

/// A 3 × 5 pixel font of the ten digits and the plus sign, for the open-task count on the ledger's art.
namespace PixelDigits {

/// Each glyph's rows from the top down; '1' marks a lit pixel.
const std::map<QChar, std::array<const char*, 5>>& glyphs();

/// The side of one font pixel for `text` in `rect`: the largest whole number that fits, 0 when none does.
int pixelSize(const QString& text, const QRectF& rect);

/// Draws `text` as large as fits, centred in `rect` (the painter's y-down coordinates). A character without a
/// glyph leaves its slot blank; nothing is drawn when one point per pixel does not fit.
void draw(QPainter& painter, const QString& text, const QRectF& rect, const QColor& color);

} // namespace PixelDigits

} // namespace quillabode
