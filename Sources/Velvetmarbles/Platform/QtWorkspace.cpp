#include "Platform/QtWorkspace.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QUrl>

namespace quillabode {

bool QtWorkspace::openURL(const std::string& url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(address);
}

void QtWorkspace::openApplication(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                  std::function<void(bool started)> completion) {
    QStringList list;
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);
    // The new instance starts in its own folder and outlives us: we quit right after a move.
    const bool started = QProcess::startDetached(QString::fromStdString(executable.string()), list,
                                                 QString::fromStdString(executable.parent_path().string()));
    // Reported after the current event, like a launch that the desktop confirms later.
    QTimer::singleShot(0, QCoreApplication::instance(), [completion = std::move(completion), started] {
        if (completion) completion(started);
    });
}

} // namespace quillabode
