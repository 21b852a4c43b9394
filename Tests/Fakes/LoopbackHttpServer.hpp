#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients. Header-only: include it only from Qt
// test programs.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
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
        server_->listen(QHostAddress::LocalHost, 0);
        QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection())
                accept(socket);
        });
    }

    bool isListening() const { return server_->isListening(); }
    /// "http://127.0.0.1:<port>", without a trailing "/".
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort()); }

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
    void accept(QTcpSocket* socket) {
        socket->setParent(server_.get());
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
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const auto length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() - (headerEnd + 4) < length) return;
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            received_.push_back(request);
            if (silent_) return;
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(status_) + " Test\r\n";
            reply += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body_.size()) + "\r\n";
            for (const auto& [name, value] : extraHeaders_)
                reply += name + ": " + value + "\r\n";
            reply += "Connection: close\r\n\r\n" + body_;
            socket->write(reply);
            socket->disconnectFromHost();
        });
    }

    std::unique_ptr<QTcpServer> server_;
    std::vector<Received> received_;
    bool silent_ = false;
    int status_ = 200;
    QByteArray body_;
    QList<QPair<QByteArray, QByteArray>> extraHeaders_;
};

} // namespace quillabode::testing
