/*
 * Paints short counts as blocky pixels. pixelSize() finds the whole-number side of one block, and
 * draw() uses it to centre the text and fill one square for each lit cell of the glyph table.
 */
#include "Ledger/PixelDigits.hpp"

#include <QPainter>

#include <cmath>

namespace quillabode {

const std::map<QChar, std::array<const char*, 5>>& PixelDigits::glyphs() {
    static const std::map<QChar, std::array<const char*, 5>> table{
        {QChar('0'), {"111", "101", "101", "101", "111"}}, {QChar('1'), {"010", "110", "010", "010", "111"}},
        {QChar('2'), {"111", "001", "111", "100", "111"}}, {QChar('3'), {"111", "001", "111", "001", "111"}},
        {QChar('4'), {"101", "101", "111", "001", "001"}}, {QChar('5'), {"111", "100", "111", "001", "111"}},
        {QChar('6'), {"111", "100", "111", "101", "111"}}, {QChar('7'), {"111", "001", "010", "010", "010"}},
        {QChar('8'), {"111", "101", "111", "101", "111"}}, {QChar('9'), {"111", "101", "111", "001", "111"}},
        {QChar('+'), {"000", "010", "111", "010", "000"}},
    };
    return table;
}

// Each character takes three columns and a blank one, less the blank after the last: "12" needs 4
// * 2 - 1 = 7. In a 25 by 11 rectangle the side is min(25 / 7, 11 / 5) = 2.2, floored to 2.
int PixelDigits::pixelSize(const QString& text, const QRectF& rect) {
    if (text.isEmpty()) return 0;
    const double columns = 4.0 * double(text.size()) - 1;
    const double side = std::floor(std::min(rect.width() / columns, rect.height() / 5));
    return side >= 1 ? int(side) : 0;
}

void PixelDigits::draw(QPainter& painter, const QString& text, const QRectF& rect, const QColor& color) {
    const int s = pixelSize(text, rect);
    if (s < 1) return;
    const double columns = 4.0 * double(text.size()) - 1;
    const double x0 = rect.center().x() - s * columns / 2;
    // The drawing's top edge, y down: the glyph's top row is its first.
    const double top = rect.center().y() - 2.5 * s;
    painter.save();
    // Without antialiasing, and with the corners rounded below, the squares keep hard edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto glyph = glyphs().find(text[i]);
        // The index still advances, so the characters after an unknown one keep their places.
        if (glyph == glyphs().end()) continue;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c)
                if (glyph->second[std::size_t(r)][c] == '1')
                    painter.fillRect(QRectF(std::round(x0 + s * double(4 * i + c)), std::round(top + s * r), s, s),
                                     color);
    }
    painter.restore();
}

} // namespace quillabode
