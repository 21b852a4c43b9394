#include "Platform/QtHttpClient.hpp"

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
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const auto take = [reply, cap, body, tooLarge] {
        // Nothing is left to take from a reply that was stopped.
        if (*tooLarge || !reply->isOpen()) return;
        body->append(reply->readAll());
        if (cap <= 0 || body->size() <= cap) return;
        body->truncate(cap + 1);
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
        // A declared length over the cap ends the transfer before the body.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, manager, [reply, cap, tooLarge] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!length.isValid() || length.toLongLong() <= cap || *tooLarge) return;
            *tooLarge = true;
            reply->abort();
        });
    }
    QObject::connect(reply, &QNetworkReply::finished, manager,
                     [reply, manager, body, tooLarge, take, completion = std::move(completion)] {
                         take();
                         HttpResponse response;
                         const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         response.status = status.isValid() ? status.toInt() : 0;
                         response.body = body->toStdString();
                         response.tooLarge = *tooLarge;
                         const auto error = reply->error();
                         const bool broken = error != QNetworkReply::NoError && !isAnswerError(error, response.status);
                         if (!*tooLarge && (response.status == 0 || broken)) {
                             // A body cut short or that cannot be decoded is no answer, whatever the status said.
                             response.status = 0;
                             response.body.clear();
                             // Without an HTTP reply the transfer timer is the only thing that cancels a request.
                             response.failure = (error == QNetworkReply::OperationCanceledError ||
                                                 error == QNetworkReply::TimeoutError)
                                                    ? HttpResponse::Failure::timedOut
                                                    : HttpResponse::Failure::connection;
                             response.errorDescription = reply->errorString().toStdString();
                         }
                         reply->deleteLater();
                         manager->deleteLater();
                         if (completion) completion(std::move(response));
                     });
}

} // namespace quillabode
