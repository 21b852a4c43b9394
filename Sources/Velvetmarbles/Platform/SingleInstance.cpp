#include "Platform/SingleInstance.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillabode {

namespace {

constexpr int waitMilliseconds = 2000;
// Once connected, a running copy is there: it may still be starting and answer late, and taking over its
// socket would leave two copies running.
constexpr int answerMilliseconds = 30000;
const QByteArray request = "reopen\n";
const QByteArray answer = "ok\n";

/// The peer of a connected local socket runs as our user.
bool peerIsSameUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid();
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

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) server_->close();
}

bool SingleInstance::prepareFolder() const {
    const QByteArray folder = QFileInfo(socketPath_).absolutePath().toLocal8Bit();
    if (!QDir().mkpath(QString::fromLocal8Bit(folder))) return false;
    struct stat status {};
    // The folder must be ours, private, and not a link somewhere else.
    if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return false;
    if ((status.st_mode & 077) != 0 && ::chmod(folder.constData(), 0700) != 0) return false;
    return true;
}

bool SingleInstance::forwardReopen() const {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(waitMilliseconds)) return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(answerMilliseconds)) return false;
    while (socket.bytesAvailable() < answer.size())
        if (!socket.waitForReadyRead(answerMilliseconds)) return false;
    return socket.read(answer.size()) == answer;
}

SingleInstance::Role SingleInstance::start() {
    if (!prepareFolder()) {
        Log::error(Log::format("Quillabode cannot use %@ for its single-instance socket.",
                               {QFileInfo(socketPath_).absolutePath().toStdString()}));
        return Role::unavailable;
    }
    if (forwardReopen()) return Role::forwarded;
    // Nobody answered: a socket file left by a copy that ended is removed first.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        // Another copy won a race to listen; ask it instead.
        if (forwardReopen()) return Role::forwarded;
        Log::error(Log::format("Quillabode could not listen on %@: %@",
                               {socketPath_.toStdString(), server_->errorString().toStdString()}));
        return Role::unavailable;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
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
