#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <filesystem>

class QPainter;

namespace quillabode {

/// Who the application is: its display name and its mark.
namespace AppIdentity {

/// The display name, resolved once from the application's information.
const QString& name();

/// Fills the mark into the rectangle in the colour: on an 18 × 18 grid, a speech bubble with stepped
/// corners and a stepped tail, its two eyes cut out as holes.
void drawMark(QPainter& painter, const QRectF& rect, const QColor& color);

/// The tray's icon: the resources' "icon.png" when there is one, else the mark in light and dark.
QIcon statusIcon(const std::filesystem::path& resources);

} // namespace AppIdentity

} // namespace quillabode
