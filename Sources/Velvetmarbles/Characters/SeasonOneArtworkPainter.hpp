#pragma once

#include "Characters/SeasonOneArtwork.hpp"

#include <QRectF>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace quillabode {

/// Draws the first-season packs' live details into a character view, over the pose, in its art pixels.
/// `artwork` is where the whole canvas is drawn (view coordinates, y down) and `unit` the size of one art
/// pixel; with a crisp unit and an aligned artwork every fill covers whole device pixels.
namespace SeasonOneArtworkPainter {

void paint(QPainter& painter, const QRectF& artwork, double unit, const std::vector<ArtFill>& fills);

/// The clock tower's faces for the zones, top face first.
void drawClocks(QPainter& painter, const QRectF& artwork, double unit, Date date,
                const std::vector<TimeZone>& timeZones);

/// The meter's display and gauge.
void drawDodi(QPainter& painter, const QRectF& artwork, double unit, std::optional<double> leftPercent,
              char32_t provider, bool estimated, const std::optional<std::string>& previousDigits, int rollRows);

} // namespace SeasonOneArtworkPainter

} // namespace quillabode
