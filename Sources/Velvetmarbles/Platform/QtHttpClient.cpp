#include "Platform/QtHttpClient.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace quillabode {

QtHttpClient::QtHttpClient(QObject* parent) : QObject(parent) {}

void QtHttpClient::send(HttpRequest request, Completion completion) {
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
    const auto cap = static_cast<qint64>(request.maxBodyBytes);
    auto tooLarge = std::make_shared<bool>(false);
    if (cap > 0) {
        // A declared length over the cap ends the transfer before the body; otherwise it ends once the
        // received bytes pass the cap.
        const auto stopPast = [reply, cap, tooLarge](qint64 length) {
            if (length <= cap || *tooLarge) return;
            *tooLarge = true;
            reply->abort();
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, manager, [reply, stopPast] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid()) stopPast(length.toLongLong());
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, manager,
                         [stopPast](qint64 received, qint64) { stopPast(received); });
    }
    QObject::connect(
        reply, &QNetworkReply::finished, manager, [reply, manager, cap, tooLarge, completion = std::move(completion)] {
            HttpResponse response;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            response.status = status.isValid() ? status.toInt() : 0;
            response.body = (*tooLarge ? reply->read(cap + 1) : reply->readAll()).toStdString();
            response.tooLarge = *tooLarge;
            const auto error = reply->error();
            if (response.status == 0 && !*tooLarge) {
                // Without an HTTP reply the transfer timer is the only thing that cancels a request here.
                response.failure =
                    (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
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
