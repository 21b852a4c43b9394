/*
 * Sends one HTTP request per call and passes the reply to the caller's handlers as it streams in:
 * the status, then body bytes, then the finish. The Qt connections and the returned call object
 * share one small state. Destroying the call marks that state ended, and a handler may do so
 * itself, so the flag is checked again after a handler returns, before another is called.
 */
#include "Intern/QtVoiceTransport.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillabode::orlek {

namespace {

struct CallState {
    VoiceTransport::Handlers handlers;
    // Set once the status has been handed over, so that later body signals and the finish do not
    // report it again.
    bool answered = false;
    bool ended = false;
};

class QtVoiceCall final : public VoiceCall {
public:
    QtVoiceCall(QNetworkAccessManager* manager, QNetworkReply* reply, std::shared_ptr<CallState> state)
        : manager_(manager), reply_(reply), state_(std::move(state)) {}
    ~QtVoiceCall() override {
        state_->ended = true;
        // Called from inside a handler too: nothing more is delivered, and the objects go after this event.
        if (reply_) {
            // Disconnected before the abort, because abort() emits finished() at once, from inside
            // this destructor.
            QObject::disconnect(reply_, nullptr, nullptr, nullptr);
            if (reply_->isRunning()) reply_->abort();
            reply_->deleteLater();
        }
        if (manager_) manager_->deleteLater();
    }

private:
    // The manager is a child of the transport; if the transport goes first, these pointers turn
    // null and the destructor skips them.
    QPointer<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> reply_;
    std::shared_ptr<CallState> state_;
};

} // namespace

QtVoiceTransport::QtVoiceTransport(QObject* parent) : QObject(parent) {}

std::unique_ptr<VoiceCall> QtVoiceTransport::start(VoiceRequest request, Handlers handlers) {
    auto* manager = new QNetworkAccessManager(this);
    QNetworkRequest networkRequest(QUrl(QString::fromStdString(request.url), QUrl::StrictMode));
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Qt's transfer time-out restarts with every byte: an idle limit.
    const double milliseconds = std::isfinite(request.idleTimeout) ? std::max(1.0, request.idleTimeout * 1000) : 0.0;
    // Zero turns Qt's limit off, and only a non-finite time-out gives that. A finite one is at
    // least 1 ms: 0.0004 s is 0.4 ms, raised to 1.
    networkRequest.setTransferTimeout(static_cast<int>(std::min(milliseconds, double(INT_MAX))));
    QNetworkReply* reply = manager->sendCustomRequest(networkRequest, QByteArray::fromStdString(request.method),
                                                      QByteArray::fromStdString(request.body));

    auto state = std::make_shared<CallState>();
    state->handlers = std::move(handlers);
    // Reports the status once, before any body; false when a handler ended the call.
    auto announce = [reply, state]() -> bool {
        if (state->ended) return false;
        if (state->answered) return true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // With no status yet, `answered` stays false and the next signal tries again.
        if (!status.isValid()) return true;
        state->answered = true;
        if (state->handlers.response) state->handlers.response(status.toInt());
        return !state->ended;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, announce] {
        if (!announce()) return;
        const QByteArray bytes = reply->readAll();
        if (state->handlers.data && !bytes.isEmpty())
            state->handlers.data(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, announce] {
        if (state->ended) return;
        // Judged by the status, not by error(), which is set for a 404 as well.
        const bool http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (!http) {
            // No HTTP answer: a refused or lost connection, or nothing arrived within the idle limit.
            if (state->handlers.finished) state->handlers.finished(reply->errorString().toStdString());
            return;
        }
        // A reply without a body may never signal readyRead, so its status is first reported here.
        if (!announce()) return;
        const QByteArray rest = reply->readAll();
        if (state->handlers.data && !rest.isEmpty())
            state->handlers.data(std::string_view(rest.constData(), static_cast<std::size_t>(rest.size())));
        if (state->ended) return;
        const auto error = reply->error();
        // An HTTP error status is no transport failure; a connection lost mid-body is.
        const bool broken =
            error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError ||
            (error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownNetworkError);
        // A 404 gives ContentNotFoundError, outside the range above, and finishes without an error
        // text; a host closing the connection mid-body gives RemoteHostClosedError, inside it, and
        // finishes with one.
        if (state->handlers.finished)
            state->handlers.finished(broken ? std::optional<std::string>(reply->errorString().toStdString())
                                            : std::nullopt);
    });
    return std::make_unique<QtVoiceCall>(manager, reply, state);
}

} // namespace quillabode::orlek
