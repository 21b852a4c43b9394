#include "App/AppIdentity.hpp"

#include "Foundation/BuildInfo.hpp"
#include "Host/ApplicationDisplayName.hpp"
#include "Platform/ApplicationShell.hpp"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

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

QIcon AppIdentity::statusIcon(const std::filesystem::path& resources) {
    const auto file = resources / "icon.png";
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) {
        // Decoded here at the sizes trays draw: an icon made from a file name looks its type up in the
        // system's whole MIME database first.
        const QIcon icon = QtApplicationShell::windowIcon(QImage(QString::fromStdString(file.string())));
        if (!icon.isNull()) return icon;
    }
    // Trays do not tint a template image the way a menu bar does: a light mark with a dark rim
    // stays visible on light and dark panels alike.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const qreal unit = size / 18.0;
        for (QPointF offset : {QPointF(-unit, 0), QPointF(unit, 0), QPointF(0, -unit), QPointF(0, unit)})
            drawMark(painter, QRectF(offset, QSizeF(size, size)), QColor(20, 20, 24));
        drawMark(painter, QRectF(0, 0, size, size), QColor(250, 246, 236));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace quillabode
