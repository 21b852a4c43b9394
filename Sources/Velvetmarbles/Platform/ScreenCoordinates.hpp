#pragma once

#include "Foundation/Geometry.hpp"

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace quillabode {

/// The one conversion between global points (origin at the bottom left of the primary screen, y up) and Qt's
/// global coordinates (origin at the top left of the virtual desktop, y down). `primary` is the primary screen's
/// geometry in Qt coordinates; the overloads without it read the current primary screen.
namespace ScreenCoordinates {

Rect toGlobal(const QRectF& qtRect, const QRect& primary);
QRectF toQt(const Rect& rect, const QRect& primary);
Point toGlobal(const QPointF& qtPoint, const QRect& primary);
QPointF toQt(Point point, const QRect& primary);

/// A frame in Qt's whole logical pixels: origin and size each rounded, halves away from zero.
QRect toQtPixels(const Rect& rect, const QRect& primary);

/// The primary screen's geometry; an empty rectangle at the origin when there is no screen.
QRect primaryGeometry();
Rect toGlobal(const QRectF& qtRect);
QRectF toQt(const Rect& rect);
Point toGlobal(const QPointF& qtPoint);
QPointF toQt(Point point);

} // namespace ScreenCoordinates

} // namespace quillabode
