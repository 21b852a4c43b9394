#include "Platform/QtHttpClient.hpp"

#include "Foundation/HttpContentDecoder.hpp"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace quillabode {

namespace {

/// What Qt keeps of a body before it stops reading the socket; we take it as it comes, so little is needed.
constexpr qint64 readBufferBytes = 256 * 1024;

bool breaksLine(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

/// Qt reports 4xx and 5xx answers as content and server errors; those are answers, not broken transfers.
bool isAnswerError(QNetworkReply::NetworkError error, int status) {
    const int code = static_cast<int>(error);
    return status >= 400 && ((code >= 201 && code <= 299) || (code >= 401 && code <= 499));
}

} // namespace

QtHttpClient::QtHttpClient(QObject* parent) : QObject(parent) {}

void QtHttpClient::send(HttpRequest request, Completion completion) {
    // A line break in a header would smuggle in headers or a second request of the caller's choosing.
    for (const auto& [name, value] : request.headers) {
        if (!breaksLine(name) && !breaksLine(value)) continue;
        HttpResponse refused;
        refused.failure = HttpResponse::Failure::connection;
        refused.errorDescription = "a request header holds a line break";
        // Completions never run inside send.
        QMetaObject::invokeMethod(
            this,
            [completion = std::move(completion), refused = std::move(refused)]() mutable {
                if (completion) completion(std::move(refused));
            },
            Qt::QueuedConnection);
        return;
    }

    // Its in-memory cookie jar dies with it; it has no disk cache.
    auto* manager = new QNetworkAccessManager(this);

    QNetworkRequest networkRequest(QUrl(QString::fromStdString(request.url), QUrl::StrictMode));
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    // Bodies are inflated here, as far as they are read: Qt inflates all that arrives, ahead of the reader, before
    // it says that any arrived, so a body that inflates a thousandfold would keep it busy until the deadline.
    // Asking for the encodings ourselves hands us the body as sent.
    if (!networkRequest.hasRawHeader("Accept-Encoding"))
        networkRequest.setRawHeader(
            "Accept-Encoding", QByteArray(HttpContentDecoder::accepted.data(), HttpContentDecoder::accepted.size()));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                        : QNetworkRequest::ManualRedirectPolicy);
    const double milliseconds = std::isfinite(request.timeout) ? std::max(1.0, request.timeout * 1000) : 0.0;
    networkRequest.setTransferTimeout(static_cast<int>(std::min(milliseconds, double(INT_MAX))));

    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QNetworkReply* reply = manager->sendCustomRequest(networkRequest, QByteArray::fromStdString(request.method),
                                                      QByteArray::fromStdString(request.body));
    reply->setReadBufferSize(readBufferBytes);
    const auto cap = static_cast<qint64>(request.maxBodyBytes);
    // The body as decoded (after any content encoding), taken as it arrives so that the cap holds for chunked
    // and compressed bodies alike.
    auto body = std::make_shared<std::string>();
    auto tooLarge = std::make_shared<bool>(false);
    // Made from the headers of the response whose body comes, the last one when redirects are followed.
    auto decoder = std::make_shared<std::unique_ptr<HttpContentDecoder>>();
    const auto take = [reply, cap, body, tooLarge, decoder] {
        // Nothing is left to take from a reply that was stopped.
        if (*tooLarge || !reply->isOpen()) return;
        const QByteArray bytes = reply->readAll();
        if (bytes.isEmpty()) return;
        if (!*decoder)
            *decoder = std::make_unique<HttpContentDecoder>(reply->rawHeader("Content-Encoding").toStdString());
        // Never more than a byte past the cap, which is all it takes to know that the body is too large.
        const bool decoded = (*decoder)->decode(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())),
                                                *body, cap > 0 ? static_cast<std::size_t>(cap) + 1 : 0);
        if (!decoded) {
            // The decoder says why.
            reply->abort();
            return;
        }
        if (cap <= 0 || static_cast<qint64>(body->size()) <= cap) return;
        *tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, manager, take);
    // The time-out counts only time without progress: a peer that sends a byte now and then is stopped here.
    if (const double deadline = request.wholeDeadline(); std::isfinite(deadline)) {
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply] {
            if (reply->isRunning()) reply->abort();
        });
        timer->start(static_cast<int>(std::clamp(std::ceil(deadline * 1000), 0.0, double(INT_MAX))));
    }
    if (cap > 0) {
        // A declared length over the cap ends the transfer before the body, when the length is the body's own.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, manager, [reply, cap, tooLarge] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!length.isValid() || length.toLongLong() <= cap || *tooLarge ||
                !HttpContentDecoder::isIdentity(reply->rawHeader("Content-Encoding").toStdString()))
                return;
            *tooLarge = true;
            reply->abort();
        });
    }
    QObject::connect(
        reply, &QNetworkReply::finished, manager,
        [reply, manager, body, tooLarge, decoder, take, completion = std::move(completion)] {
            take();
            HttpResponse response;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            response.status = status.isValid() ? status.toInt() : 0;
            response.body = std::move(*body);
            response.tooLarge = *tooLarge;
            if (!*tooLarge) {
                const auto error = reply->error();
                // Why this is no answer, whatever the status said: a body cut short or that cannot
                // be decoded.
                std::string broken = *decoder ? (*decoder)->error() : std::string();
                auto failure = HttpResponse::Failure::connection;
                if (broken.empty() && (response.status == 0 ||
                                       (error != QNetworkReply::NoError && !isAnswerError(error, response.status)))) {
                    broken = reply->errorString().toStdString();
                    // Without an HTTP reply the transfer timer is the only thing that cancels a request.
                    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
                        failure = HttpResponse::Failure::timedOut;
                }
                if (broken.empty() && *decoder && !(*decoder)->complete())
                    broken = "the body ends before its compressed data does";
                if (!broken.empty()) {
                    response.status = 0;
                    response.body.clear();
                    response.failure = failure;
                    response.errorDescription = std::move(broken);
                }
            }
            reply->deleteLater();
            manager->deleteLater();
            if (completion) completion(std::move(response));
        });
}

} // namespace quillabode
