/*
 * Turns lists of coloured art-pixel rectangles into fills on a painter. The two draw functions
 * only ask SeasonOneArtwork for a list; paint scales it by the unit, offsets it by the artwork's
 * top left corner and leaves the painter's state as it found it.
 */
#include "Characters/SeasonOneArtworkPainter.hpp"

#include <QColor>
#include <QPainter>

namespace quillabode::SeasonOneArtworkPainter {

void paint(QPainter& painter, const QRectF& artwork, double unit, const std::vector<ArtFill>& fills) {
    painter.save();
    // With smoothing on, an edge that falls between device pixels would blend into its neighbours.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const auto& fill : fills) {
        // With unit 2 and the artwork at (10, 20), a fill at (3, 4) sized 5 × 1 covers (16, 28)
        // sized 10 × 2.
        const QRectF rect(artwork.left() + unit * static_cast<double>(fill.rect.x),
                          artwork.top() + unit * static_cast<double>(fill.rect.y),
                          unit * static_cast<double>(fill.rect.width), unit * static_cast<double>(fill.rect.height));
        painter.fillRect(rect,
                         QColor::fromRgbF(static_cast<float>(fill.color.red), static_cast<float>(fill.color.green),
                                          static_cast<float>(fill.color.blue), static_cast<float>(fill.color.alpha)));
    }
    painter.restore();
}

void drawClocks(QPainter& painter, const QRectF& artwork, double unit, Date date,
                const std::vector<TimeZone>& timeZones) {
    paint(painter, artwork, unit, SeasonOneArtwork::clockFills(date, timeZones));
}

void drawDodi(QPainter& painter, const QRectF& artwork, double unit, std::optional<double> leftPercent,
              char32_t provider, bool estimated, const std::optional<std::string>& previousDigits, int rollRows) {
    paint(painter, artwork, unit,
          SeasonOneArtwork::dodiFills(leftPercent, provider, estimated, previousDigits, rollRows));
}

} // namespace quillabode::SeasonOneArtworkPainter
