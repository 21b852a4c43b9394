#pragma once

#include "Platform/HttpClient.hpp"

#include <QObject>

namespace quillabode {

/// HttpClient over Qt Network: a fresh network access manager per request, so nothing (cookies, cache,
/// credentials) carries from one request to the next. Requests still running when the client is destroyed
/// are aborted without a completion. A request that runs past its whole deadline (HttpRequest::wholeDeadline)
/// ends as timed out, however it progresses.
class QtHttpClient final : public QObject, public HttpClient {
    Q_OBJECT
public:
    explicit QtHttpClient(QObject* parent = nullptr);
    void send(HttpRequest request, Completion completion) override;
};

} // namespace quillabode
