#include "Platform/ApplicationShell.hpp"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>

#include <array>

namespace quillabode {

QIcon QtApplicationShell::windowIcon(const QImage& image) {
    QIcon icon;
    if (image.isNull()) return icon;
    // Every window carries its icon as raw pixels in a property: the sizes task bars and switchers draw, not
    // the whole artwork (a 256-pixel icon is 256 KB on every panel, bubble and dialog).
    constexpr std::array<int, 5> sizes{16, 24, 32, 48, 64};
    for (const int size : sizes) {
        if (image.width() <= size && image.height() <= size) {
            icon.addPixmap(QPixmap::fromImage(image));
            break;
        }
        icon.addPixmap(QPixmap::fromImage(image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    return icon;
}

void QtApplicationShell::setIconImage(const std::filesystem::path& png) {
    const QIcon icon = windowIcon(QImage(QString::fromStdString(png.string())));
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

void QtApplicationShell::terminate() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

} // namespace quillabode
