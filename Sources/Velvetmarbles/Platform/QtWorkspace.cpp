#include "Platform/QtWorkspace.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <set>

namespace quillabode {

namespace {

/// The openers still running; never freed, so that one left running at exit is not a leak.
std::set<QProcess*>& runningOpeners() {
    static auto* openers = new std::set<QProcess*>();
    return *openers;
}

} // namespace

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
    // No parent: a QProcess that is destroyed kills its child, and the generic xdg-open runs the browser in
    // the foreground, so an opener still running when we quit is left to run.
    auto* process = new QProcess();
    runningOpeners().insert(process);
    const auto done = [process] {
        runningOpeners().erase(process);
        process->deleteLater();
    };
    process->setProgram(opener);
    // The address has a scheme, so it never reads as an option.
    process->setArguments({address.toString(QUrl::FullyEncoded)});
    // A browser run in the foreground must never block on a pipe nobody reads.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process, [done, reply](int code, QProcess::ExitStatus status) {
        reply(status == QProcess::NormalExit && code == 0);
        done();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [done, reply](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        reply(false);
        done();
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

QtWorkspace& QtWorkspace::shared() {
    static QtWorkspace workspace;
    return workspace;
}

std::string QtWorkspace::fileURL(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded).toStdString();
}

} // namespace quillabode
