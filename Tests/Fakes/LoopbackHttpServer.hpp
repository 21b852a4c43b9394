/*
 * Accepts local connections, collects a request from each, records it and sends back a canned
 * reply. The work happens in Qt signal handlers, so the thread that owns the server must run an
 * event loop while a client waits. Received requests pile up for the test to inspect; the answer
 * is chosen when a request is complete, so it must be set before then. The handlers hold a pointer
 * to the server object, which therefore has to stay in place while it is in use.
 */
#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients. Header-only: include it only from Qt
// test programs.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace quillabode::testing {

class LoopbackHttpServer {
public:
    struct Received {
        QByteArray method;
        QByteArray path;
        /// Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    LoopbackHttpServer() {
        server_ = std::make_unique<QTcpServer>();
        listen();
    }

    /// Serves HTTPS with the certificate and its key.
    LoopbackHttpServer(const QSslCertificate& certificate, const QSslKey& key) : secure_(true) {
        auto server = std::make_unique<QSslServer>();
        auto configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        server_ = std::move(server);
        listen();
    }

    bool isListening() const { return server_->isListening(); }
    /// "http://127.0.0.1:<port>" (or https), without a trailing "/".
    QString baseURL() const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(secure_ ? "https" : "http").arg(server_->serverPort());
    }

    /// Requests for this path get this answer instead of the general one.
    void answerPath(QByteArray path, int status, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers = {}) {
        // Replaces an earlier answer for the same path. Later calls of answer() leave it in force,
        // and answerNothing() outranks it.
        paths_[path] = Answer{status, std::move(body), std::move(headers)};
    }
    /// How many requests asked for the path.
    int hits(const QByteArray& path) const {
        int count = 0;
        for (const auto& request : received_)
            count += request.path == path ? 1 : 0;
        return count;
    }

    /// Every later request gets this status and body.
    void answer(int status, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers = {}) {
        silent_ = false;
        status_ = status;
        body_ = std::move(body);
        extraHeaders_ = std::move(headers);
    }
    /// Every later request is read and never answered; the connection stays open.
    void answerNothing() { silent_ = true; }

    const std::vector<Received>& received() const { return received_; }

private:
    struct Answer {
        int status;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    void listen() {
        // Port 0 lets the system pick a free port, so the number in baseURL() is known only after
        // this has run.
        server_->listen(QHostAddress::LocalHost, 0);
        const auto drain = [this] {
            // Empties the queue, as more than one connection may be waiting when the handler runs.
            while (QTcpSocket* socket = server_->nextPendingConnection())
                accept(socket);
        };
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), drain);
    }

    void accept(QTcpSocket* socket) {
        socket->setParent(server_.get());
        // Held by the handler because a request can arrive over several readyRead signals, and the
        // bytes so far must survive between them.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const auto headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            Received request;
            const auto lines = buffer->left(headerEnd).split('\n');
            const auto requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.path = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const auto colon = lines[i].indexOf(':');
                // Lines without a name before a colon are skipped. Of repeated headers the last
                // one wins.
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const auto length = request.headers.value("content-length", "0").toLongLong();
            // Waits for the rest of the body. With the blank line found at 100 and a length of 20,
            // the body starts at 104 and the buffer must hold 124 bytes. No length header counts
            // as no body.
            if (buffer->size() - (headerEnd + 4) < length) return;
            request.body = buffer->mid(headerEnd + 4, length);
            // Lets a further request on a connection left open by answerNothing() start from an
            // empty buffer.
            buffer->clear();
            received_.push_back(request);
            // Comes after recording, so unanswered requests still show in received() and hits().
            if (silent_) return;
            // The match is exact, query included: an answer for "/a" does not serve "/a?x=1".
            const auto found = paths_.find(request.path);
            const Answer answer = found != paths_.end() ? *found : Answer{status_, body_, extraHeaders_};
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Test\r\n";
            reply +=
                "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
            for (const auto& [name, value] : answer.headers)
                reply += name + ": " + value + "\r\n";
            reply += "Connection: close\r\n\r\n" + answer.body;
            socket->write(reply);
            // Qt sends what is still to be written before it closes the socket.
            socket->disconnectFromHost();
        });
    }

    std::unique_ptr<QTcpServer> server_;
    bool secure_ = false;
    QMap<QByteArray, Answer> paths_;
    std::vector<Received> received_;
    bool silent_ = false;
    int status_ = 200;
    QByteArray body_;
    QList<QPair<QByteArray, QByteArray>> extraHeaders_;
};

} // namespace quillabode::testing
