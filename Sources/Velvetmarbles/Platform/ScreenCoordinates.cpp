/*
 * Converts by shifting x and flipping y about the primary screen's bottom edge, so each direction
 * undoes the other for the same primary. The overloads without a primary look it up on each call.
 */
#include "Platform/ScreenCoordinates.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace quillabode::ScreenCoordinates {

namespace {

// Qt's y of the global origin: the primary screen's bottom edge (not QRect::bottom(), which is one pixel short).
double originY(const QRect& primary) { return static_cast<double>(primary.y()) + primary.height(); }

int whole(double value) { return static_cast<int>(std::lround(value)); }

} // namespace

// The global origin is the rectangle's bottom edge: under a 1080 high primary at y 0, Qt's y 100
// and height 200 give 1080 - 300 = 780.
Rect toGlobal(const QRectF& qtRect, const QRect& primary) {
    return Rect(qtRect.x() - primary.x(), originY(primary) - (qtRect.y() + qtRect.height()), qtRect.width(),
                qtRect.height());
}

QRectF toQt(const Rect& rect, const QRect& primary) {
    return QRectF(rect.minX() + primary.x(), originY(primary) - rect.maxY(), rect.width(), rect.height());
}

Point toGlobal(const QPointF& qtPoint, const QRect& primary) {
    return {qtPoint.x() - primary.x(), originY(primary) - qtPoint.y()};
}

QPointF toQt(Point point, const QRect& primary) { return QPointF(point.x + primary.x(), originY(primary) - point.y); }

QRect toQtPixels(const Rect& rect, const QRect& primary) {
    const QRectF exact = toQt(rect, primary);
    // The size is rounded apart from the position, so it does not vary with where the frame lies:
    // x 0.4 and width 10.4 give 0 and 10, though the right edge, 10.8, is nearer 11.
    return QRect(whole(exact.x()), whole(exact.y()), whole(exact.width()), whole(exact.height()));
}

QRect primaryGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

Rect toGlobal(const QRectF& qtRect) { return toGlobal(qtRect, primaryGeometry()); }
QRectF toQt(const Rect& rect) { return toQt(rect, primaryGeometry()); }
Point toGlobal(const QPointF& qtPoint) { return toGlobal(qtPoint, primaryGeometry()); }
QPointF toQt(Point point) { return toQt(point, primaryGeometry()); }

} // namespace quillabode::ScreenCoordinates
