#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>
#include <filesystem>

class QPainter;

namespace quillabode {

/// Who the application is: its display name and its mark.
namespace AppIdentity {

/// The display name, resolved once from the application's information.
const QString& name();

/// The mark on an 18 × 18 point grid, drawn at the device scale: a speech bubble with stepped
/// corners and a stepped tail, its two eyes cut out as holes.
QImage menuBarImage(double scale = 1, const QColor& color = Qt::black);

/// Fills the mark into the rectangle in the colour.
void drawMark(QPainter& painter, const QRectF& rect, const QColor& color);

/// The tray's icon: the resources' "icon.png" when there is one, else the mark in light and dark.
QIcon statusIcon(const std::filesystem::path& resources);

} // namespace AppIdentity

} // namespace quillabode
