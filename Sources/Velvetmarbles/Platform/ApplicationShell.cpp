#include "Platform/ApplicationShell.hpp"

#include <QApplication>
#include <QIcon>
#include <QMetaObject>

namespace quillabode {

void QtApplicationShell::setIconImage(const std::filesystem::path& png) {
    const QIcon icon(QString::fromStdString(png.string()));
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

void QtApplicationShell::terminate() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

} // namespace quillabode
