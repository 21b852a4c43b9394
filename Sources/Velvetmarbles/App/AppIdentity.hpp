#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace quillabode {

/// Who the application is: its display name and its mark.
namespace AppIdentity {

/// The display name, resolved once from the application's information.
const QString& name();

/// Fills the mark into the rectangle in the colour: on an 18 × 18 grid, a speech bubble with stepped
/// corners and a stepped tail, its two eyes cut out as holes.
void drawMark(QPainter& painter, const QRectF& rect, const QColor& color);

/// The tray's icon: the mark in one light ink with a dark rim, at the sizes trays draw.
QIcon statusIcon();

/// The light ink and the dark rim of the tray's mark.
QColor statusInk();
QColor statusRim();

} // namespace AppIdentity

} // namespace quillabode
