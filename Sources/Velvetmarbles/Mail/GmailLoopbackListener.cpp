/*
 * Runs a one-shot sign-in listener: start opens the port and reports the redirect address from a
 * queued call, accept and read collect requests, and the first one judged a callback goes to the
 * caller of receive, or is kept until receive is called. Everything is driven by event loop
 * signals and timers, with connections_ as the list of sockets still unanswered. stop ends a run
 * from any state and raises run_, so late calls from an earlier run do nothing.
 */
#include "Mail/GmailLoopbackListener.hpp"

#include "Foundation/UnicodeText.hpp"
#include "Intern/InternError.hpp"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace quillabode {

namespace {

// Empties the slot before calling, so a caller that comes back into the listener cannot be
// answered twice. An explicit stop reports timedOut just as the timer does.
void fail(InternDone<std::string>& pending) {
    if (auto done = std::exchange(pending, nullptr))
        done(std::nullopt, std::make_exception_ptr(InternError::timedOut()));
}

} // namespace

GmailLoopbackListener::GmailLoopbackListener(Scheduler& scheduler, QObject* parent)
    : QObject(parent), scheduler_(scheduler) {}

GmailLoopbackListener::~GmailLoopbackListener() {
    // Waiting callers are dropped, not called, once the listener is going away.
    ready_ = nullptr;
    waiting_ = nullptr;
    stop();
}

int GmailLoopbackListener::port() const { return server_ ? server_->serverPort() : 0; }

// Ends any earlier run first, failing its waiting callers. A failed listen is reported before
// start returns, success only later from the event loop.
void GmailLoopbackListener::start(InternDone<std::string> done) {
    stop();
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) {
        const std::string reason = server->errorString().toStdString();
        delete server;
        return done(std::nullopt, std::make_exception_ptr(InternTransportFailure(reason, false)));
    }
    server_ = server;
    // For example, a first start takes run_ to 1 in stop and to 2 here; a later stop makes it 3,
    // and the queued becameReady(2) returns without effect.
    const auto run = ++run_;
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, run] {
        if (run == run_) accept();
    });
    timeout_ = scheduler_.after(lifetime, [this] { stop(); });
    ready_ = std::move(done);
    QMetaObject::invokeMethod(
        this, [this, run] { becameReady(run); }, Qt::QueuedConnection);
}

void GmailLoopbackListener::becameReady(std::uint64_t run) {
    if (run != run_ || !server_) return;
    const int assigned = server_->serverPort();
    if (assigned <= 0) return stop();
    // Must be set before requests are read: read judges each one against this address and drops
    // the connection without it.
    redirect_ = GmailLoopbackRequest::redirectFor(assigned);
    if (auto done = std::exchange(ready_, nullptr)) done(*redirect_, nullptr);
}

// A callback that came early is answered at once and stays until stop. Only one caller may wait; a
// second fails and leaves the first in place.
void GmailLoopbackListener::receive(InternDone<std::string> done) {
    if (callback_) return done(*callback_, nullptr);
    if (!server_ || waiting_) return done(std::nullopt, std::make_exception_ptr(InternError::transport()));
    waiting_ = std::move(done);
}

void GmailLoopbackListener::stop() {
    timeout_.cancel();
    ++run_;
    if (server_) {
        server_->close();
        // Sockets are the server's children; neither may go while one of their own signals runs.
        server_->deleteLater();
        server_ = nullptr;
    }
    // Aborting a socket may report its end at once; nothing may reach the list while it is emptied.
    const auto open = std::exchange(connections_, {});
    for (const auto& connection : open) {
        if (!connection->socket) continue;
        connection->socket->disconnect(this);
        connection->socket->abort();
    }
    fail(ready_);
    fail(waiting_);
    callback_.reset();
    redirect_.reset();
}

void GmailLoopbackListener::accept() {
    // server_ is tested on each round because read can run the waiting caller, which may stop the
    // listener.
    while (server_) {
        QTcpSocket* socket = server_->nextPendingConnection();
        if (!socket) return;
        if (connections_.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto connection = std::make_unique<Connection>();
        // The lambdas below can keep this pointer: the list holds unique_ptrs, so the object stays
        // put when the vector grows.
        Connection* raw = connection.get();
        connection->socket = socket;
        connection->deadline = scheduler_.after(requestDeadline, [this, raw] { drop(raw, false); });
        connections_.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { read(raw); });
        // A peer that leaves (or fails) before its request is whole frees its slot.
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] { drop(raw, false); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, raw] { drop(raw, false); });
        // Bytes that arrived before readyRead was connected would otherwise wait for a signal that
        // has already passed.
        if (socket->bytesAvailable() > 0) read(raw);
    }
}

void GmailLoopbackListener::read(Connection* connection) {
    // Looks the pointer up by address before using it, since the connection may already have been
    // dropped.
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [connection](const auto& c) { return c.get() == connection; });
    if (found == connections_.end() || !connection->socket || !server_ || !redirect_) {
        if (found != connections_.end()) drop(connection, false);
        return;
    }
    QTcpSocket* socket = connection->socket;
    // One byte past the limit is enough to know the request is too long.
    const auto room = static_cast<qint64>(GmailLoopbackRequest::maxRequestBytes + 1) - connection->buffer.size();
    // With a limit of 8192 and 8000 bytes held, at most 193 more are read; a total of 8193 drops
    // the connection, while exactly 8192 is still accepted.
    connection->buffer += socket->read(std::max<qint64>(room, 0));
    if (static_cast<std::size_t>(connection->buffer.size()) > GmailLoopbackRequest::maxRequestBytes)
        return drop(connection, false);
    const std::string_view bytes(connection->buffer.constData(), static_cast<std::size_t>(connection->buffer.size()));
    // Until the blank line that ends the headers has come, the buffer is kept for the next
    // readyRead or the deadline.
    if (bytes.find("\r\n\r\n") == std::string_view::npos || !UnicodeText::isValidUTF8(bytes)) return;

    const auto judged = GmailLoopbackRequest::judge(bytes, *redirect_);
    // Without this, the socket's own disconnected signal would still lead back into drop.
    socket->disconnect(this);
    socket->write(judged.answer.data(), static_cast<qint64>(judged.answer.size()));
    // Closes once the answer is written, then goes.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // Destroys the connection and frees its slot but leaves the socket to finish writing;
    // connection must not be used below.
    drop(connection, true);
    if (judged.callback && !callback_) {
        callback_ = judged.callback;
        if (auto done = std::exchange(waiting_, nullptr)) done(*callback_, nullptr);
    }
}

void GmailLoopbackListener::drop(Connection* connection, bool answered) {
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [connection](const auto& c) { return c.get() == connection; });
    if (found == connections_.end()) return;
    // Taken out of the list before the abort, so a nested drop for the same connection finds
    // nothing.
    auto owned = std::move(*found);
    connections_.erase(found);
    if (!answered && owned->socket) {
        owned->socket->disconnect(this);
        owned->socket->abort();
        owned->socket->deleteLater();
    }
}

} // namespace quillabode
