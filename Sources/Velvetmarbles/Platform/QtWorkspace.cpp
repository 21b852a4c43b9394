#include "Platform/QtWorkspace.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace quillabode {

bool QtWorkspace::openURL(const std::string& url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(address);
}

void QtWorkspace::openURL(const std::string& url, std::function<void(bool opened)> completion) {
    // Answered once, whichever of exit, failure to start or the grace period comes first.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(completion));
    const auto reply = [answer](bool opened) {
        if (!*answer) return;
        auto once = std::move(*answer);
        *answer = nullptr;
        once(opened);
    };
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!address.isValid() || address.scheme().isEmpty() || opener.isEmpty()) {
        const bool opened = address.isValid() && !address.scheme().isEmpty() && QDesktopServices::openUrl(address);
        QTimer::singleShot(0, QCoreApplication::instance(), [reply, opened] { reply(opened); });
        return;
    }
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    // The address has a scheme, so it never reads as an option.
    process->setArguments({address.toString(QUrl::FullyEncoded)});
    // A browser run in the foreground must never block on a pipe nobody reads.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process, [process, reply](int code, QProcess::ExitStatus status) {
        reply(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, reply](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        reply(false);
        process->deleteLater();
    });
    QTimer::singleShot(stillRunningMeansOpened_, process, [reply] { reply(true); });
    process->start();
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
