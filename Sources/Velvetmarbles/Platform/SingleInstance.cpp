#include "Platform/SingleInstance.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UUID.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillabode {

namespace {

// Each wait is short so that a quit signal is noticed while a running copy is slow to answer.
constexpr int sliceMilliseconds = 50;
const QByteArray request = "reopen\n";
const QByteArray answer = "ok\n";

/// The peer of a connected local socket runs as our user (for a server, as it was when it began to listen).
bool peerIsSameUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid();
}

/// The socket path names a socket whose path the system can take (sun_path holds it with its end).
bool fitsSocketAddress(const QString& path) {
    return static_cast<std::size_t>(path.toLocal8Bit().size()) < sizeof(sockaddr_un::sun_path);
}

/// What the lock file records for a socket in the abstract namespace, before its name.
constexpr char abstractMark = '@';

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

sigset_t quitSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

QString SingleInstance::defaultSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    QString folder;
    if (runtime != nullptr && runtime[0] == '/') {
        folder = QString::fromLocal8Bit(runtime) + "/Quillabode";
    } else {
        folder = QString::fromStdString((Paths::cacheHome() / "Quillabode").string());
    }
    return folder + "/instance";
}

QString SingleInstance::defaultLockPath() {
    return QString::fromStdString((Paths::configFolder() / "instance.lock").string());
}

SingleInstance::SingleInstance() : SingleInstance(defaultSocketPath(), nullptr, 30, defaultLockPath()) {
    keyedSocket_ = true;
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent, double answerSeconds, QString lockPath)
    : QObject(parent), socketPath_(std::move(socketPath)), lockPath_(std::move(lockPath)),
      answerSeconds_(answerSeconds) {
    if (lockPath_.isEmpty()) lockPath_ = socketPath_ + ".lock";
}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) server_->close();
    // The socket goes before the lock, so that the next copy never finds a live socket it may not remove.
    if (lock_ >= 0) ::close(lock_);
}

bool SingleInstance::prepareFolder(const QString& path) {
    const QByteArray folder = path.toLocal8Bit();
    if (!QDir().mkpath(path)) return false;
    struct stat status {};
    // The folder must be ours, private, and not a link somewhere else.
    if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return false;
    if ((status.st_mode & 077) != 0 && ::chmod(folder.constData(), 0700) != 0) return false;
    return true;
}

bool SingleInstance::openLock() {
    const std::filesystem::path path = lockPath_.toStdString();
    try {
        createFolders(path.parent_path(), 0700);
    } catch (const FileError& error) {
        lockError_ = error.code().value();
        return false;
    }
    lock_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_ < 0) {
        lockError_ = errno;
        return false;
    }
    struct stat status {};
    // Only a plain file of ours: another user's file could name a socket of theirs.
    if (::fstat(lock_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid()) {
        lockError_ = S_ISREG(status.st_mode) ? EPERM : EINVAL;
        ::close(lock_);
        lock_ = -1;
        return false;
    }
    if (keyedSocket_)
        socketPath_ += QStringLiteral("-%1-%2")
                           .arg(static_cast<qulonglong>(status.st_dev), 0, 16)
                           .arg(static_cast<qulonglong>(status.st_ino), 0, 16);
    return true;
}

bool SingleInstance::tryLock() {
    for (;;) {
        if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) lockError_ = errno;
        return false;
    }
}

QString SingleInstance::runningSocketPath() const {
    char buffer[4097];
    ssize_t length = 0;
    while ((length = ::pread(lock_, buffer, sizeof buffer - 1, 0)) < 0 && errno == EINTR) {
    }
    if (length <= 0) return socketPath_;
    const std::string_view text(buffer, static_cast<std::size_t>(length));
    const auto end = text.find('\n');
    // Written whole, in one line; anything else is a record still being written, or none.
    if (end == std::string_view::npos || end < 2 || (text[0] != '/' && text[0] != abstractMark) ||
        text.substr(0, end).find('\0') != std::string_view::npos)
        return socketPath_;
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(end));
}

void SingleInstance::recordSocketPath() {
    const QByteArray line = socketPath_.toLocal8Bit() + '\n';
    // A launch that reads a half-written record tries its own path and looks again.
    if (::pwrite(lock_, line.constData(), line.size(), 0) != line.size())
        Log::error(Log::format("Quillabode could not note its socket in %@: %@",
                               {lockPath_.toStdString(), std::strerror(errno)}));
}

bool SingleInstance::listen() {
    const QString folder = QFileInfo(socketPath_).absolutePath();
    if (!fitsSocketAddress(socketPath_)) {
        Log::error(Log::format("Quillabode's socket path %@ is too long for a local socket; it listens on an abstract "
                               "one instead.",
                               {socketPath_.toStdString()}));
    } else if (!prepareFolder(folder)) {
        Log::error(Log::format("Quillabode cannot use %@ for its single-instance socket; it listens on an abstract "
                               "one instead.",
                               {folder.toStdString()}));
    } else {
        // Holding the lock, this is the only copy: a socket file there was left by one that ended.
        QLocalServer::removeServer(socketPath_);
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        if (server_->listen(socketPath_)) {
            connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
            return true;
        }
        Log::error(Log::format("Quillabode could not listen on %@: %@",
                               {socketPath_.toStdString(), server_->errorString().toStdString()}));
        delete server_;
        server_ = nullptr;
    }
    return listenAbstract();
}

bool SingleInstance::listenAbstract() {
    // Linux's abstract namespace has no length trouble and no folder, but no permissions either: anyone may
    // take a name there. A name chosen at random cannot be taken ahead, and both ends check that the other
    // runs as this user.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString name = QStringLiteral("quillabode-") + QString::fromStdString(UUID::random().uuidString());
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        if (server_->listen(name)) {
            socketPath_ = QLatin1Char(abstractMark) + name;
            connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
            return true;
        }
        Log::error(Log::format("Quillabode could not listen on the abstract socket %@: %@",
                               {name.toStdString(), server_->errorString().toStdString()}));
        delete server_;
        server_ = nullptr;
    }
    return false;
}

bool SingleInstance::quitSignalPending() {
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigismember(&pending, number) != 1) continue;
        // Taken here, so that it does not also reach the signal reader of a copy that goes on.
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, number);
        const timespec none{};
        ::sigtimedwait(&one, nullptr, &none);
        signal_ = number;
        return true;
    }
    return false;
}

SingleInstance::Forward SingleInstance::forwardReopen(double deadline) {
    const QString target = runningSocketPath();
    QLocalSocket socket;
    if (target.startsWith(QLatin1Char(abstractMark))) {
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(target.mid(1));
    } else {
        socket.connectToServer(target);
    }
    if (!socket.waitForConnected(sliceMilliseconds)) return Forward::nobody;
    // Only a copy run by this user answers for it: another user may hold a name in the abstract namespace.
    if (!peerIsSameUser(socket.socketDescriptor())) return Forward::nobody;
    socket.write(request);
    // Once connected, a running copy is there: it may still be starting and answer late.
    while (socket.bytesToWrite() > 0 || socket.bytesAvailable() < answer.size()) {
        if (quitSignalPending()) return Forward::interrupted;
        if (secondsNow() > deadline) return Forward::timedOut;
        const bool progressed = socket.bytesToWrite() > 0 ? socket.waitForBytesWritten(sliceMilliseconds)
                                                          : socket.waitForReadyRead(sliceMilliseconds);
        if (!progressed && socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() < answer.size())
            return Forward::nobody;
    }
    return socket.read(answer.size()) == answer ? Forward::answered : Forward::nobody;
}

SingleInstance::Role SingleInstance::start() {
    if (!openLock()) {
        Log::error(Log::format("Quillabode cannot open %@: %@", {lockPath_.toStdString(), std::strerror(lockError_)}));
        return Role::unavailable;
    }
    const double deadline = secondsNow() + answerSeconds_;
    for (;;) {
        if (tryLock()) break;
        if (lockError_ != 0) {
            Log::error(
                Log::format("Quillabode cannot lock %@: %@", {lockPath_.toStdString(), std::strerror(lockError_)}));
            return Role::unavailable;
        }
        switch (forwardReopen(deadline)) {
        case Forward::answered: return Role::forwarded;
        case Forward::interrupted: return Role::interrupted;
        case Forward::timedOut:
            Log::error("Quillabode is already running but did not answer; this launch ends.");
            return Role::unanswered;
        case Forward::nobody: break;
        }
        // The running copy does not listen yet, or has just ended: look again in a moment, awake to quit signals.
        if (quitSignalPending()) return Role::interrupted;
        if (secondsNow() > deadline) {
            Log::error("Quillabode is already running but did not answer; this launch ends.");
            return Role::unanswered;
        }
        const sigset_t quit = quitSignalSet();
        const timespec pause{0, sliceMilliseconds * 1000000L};
        const int number = ::sigtimedwait(&quit, nullptr, &pause);
        if (number > 0) {
            signal_ = number;
            return Role::interrupted;
        }
    }
    // Whatever an earlier copy noted is gone with it.
    if (::ftruncate(lock_, 0) != 0) Log::error(Log::format("Quillabode could not clear %@", {lockPath_.toStdString()}));
    // Without a socket this is still the only copy; later launches just cannot hand over to it.
    if (listen()) recordSocketPath();
    return Role::primary;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request is one short line; anything longer or different is dropped.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > request.size()) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(request.size() + 1);
            if (line != request) {
                socket->abort();
                return;
            }
            socket->write(answer);
            socket->flush();
            socket->disconnectFromServer();
            emit reopenRequested();
        });
    }
}

} // namespace quillabode
