#include "App/AppIdentity.hpp"

#include "Foundation/BuildInfo.hpp"
#include "Host/ApplicationDisplayName.hpp"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quillabode {

const QString& AppIdentity::name() {
    static const QString resolved =
        QString::fromStdString(ApplicationDisplayName::resolve(BuildInfo::dictionary().value_or(Json::object())));
    return resolved;
}

void AppIdentity::drawMark(QPainter& painter, const QRectF& rect, const QColor& color) {
    // The grid counts y upwards from the bottom left, as the mark was drawn.
    static const QPointF outline[] = {{4, 15}, {14, 15}, {14, 14}, {15, 14}, {15, 13}, {16, 13}, {16, 7}, {15, 7},
                                      {15, 6}, {8, 6},   {8, 5},   {7, 5},   {7, 4},   {6, 4},   {6, 3},  {4, 3},
                                      {4, 6},  {3, 6},   {3, 7},   {2, 7},   {2, 13},  {3, 13},  {3, 14}, {4, 14}};
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(QPolygonF(std::begin(outline), std::end(outline)));
    path.closeSubpath();
    path.addRect(6, 9, 2, 3);
    path.addRect(11, 9, 2, 3);

    painter.save();
    painter.translate(rect.left(), rect.bottom());
    painter.scale(rect.width() / 18, -rect.height() / 18);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, color);
    painter.restore();
}

QColor AppIdentity::statusInk() { return QColor(250, 246, 236); }

QColor AppIdentity::statusRim() { return QColor(20, 20, 24); }

QIcon AppIdentity::statusIcon() {
    // The mark, as a menu bar would show it tinted. Trays do not tint a template image: a light mark with a dark
    // rim stays visible on light and dark panels alike.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const qreal unit = size / 18.0;
        for (QPointF offset : {QPointF(-unit, 0), QPointF(unit, 0), QPointF(0, -unit), QPointF(0, unit)})
            drawMark(painter, QRectF(offset, QSizeF(size, size)), statusRim());
        drawMark(painter, QRectF(0, 0, size, size), statusInk());
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace quillabode
