/*
 * Sends each HTTP request through a child process: the encoded request goes to its input, and its
 * output is decoded once it exits. An overlong answer, a failed start, an exit and a time-out all
 * lead to one finish function, whose shared flag lets only the first of them reach the completion.
 * Each process is a child object of the client, which is how the destructor finds those still
 * running.
 */
#include "Platform/HelperHttpClient.hpp"

#include "Foundation/HttpExchange.hpp"
#include "Foundation/Paths.hpp"

#include <QProcess>
#include <QTimer>

#include <climits>
#include <cmath>

#include <memory>

namespace quillabode {

namespace {

/// The helper's answer carries the body in Base64 with a little around it; anything much longer is not its answer.
qint64 answerLimit(const HttpRequest& request) {
    constexpr qint64 overhead = 64 * 1024;
    constexpr qint64 uncapped = 256 * 1024 * 1024;
    // A limit of 0 means the request sets none, so the answer gets a fixed ceiling instead.
    if (request.maxBodyBytes == 0) return uncapped;
    // Base64 turns 3 bytes into 4 characters. For 3000 bytes this gives 3001 / 3 * 4 = 4000, plus
    // 8 and 65536, so 69544; the 8 covers what the division rounds away.
    return static_cast<qint64>(request.maxBodyBytes + 1) / 3 * 4 + 8 + overhead;
}

/// Milliseconds the helper may run before it is stopped and later requests go on: its own deadline and a little
/// more for it to answer.
std::optional<int> deadline(const HttpRequest& request) {
    const double seconds = request.wholeDeadline() + HelperHttpClient::stopGrace;
    // A request without a finite deadline gets no timer at all. Otherwise 30 seconds become 35000
    // ms with the grace, capped at what the timer's int can hold.
    if (!std::isfinite(seconds)) return std::nullopt;
    return static_cast<int>(std::min(seconds * 1000, double(INT_MAX)));
}

HttpResponse failed(std::string description, HttpResponse::Failure failure = HttpResponse::Failure::connection) {
    HttpResponse response;
    response.failure = failure;
    response.errorDescription = std::move(description);
    return response;
}

} // namespace

HelperHttpClient::HelperHttpClient(std::filesystem::path helper, QObject* parent)
    : QObject(parent), helper_(std::move(helper)) {}

HelperHttpClient::~HelperHttpClient() {
    // Running requests end without their completions.
    for (auto* process : findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Disconnecting comes first, since waiting for the killed process emits finished, which
        // would run a completion in the middle of destruction.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
}

std::optional<std::filesystem::path> HelperHttpClient::standardHelper(const std::filesystem::path& program) {
    const auto found = Paths::helper(helperName, program);
    std::error_code error;
    if (!std::filesystem::is_regular_file(found, error)) return std::nullopt;
    return found;
}

void HelperHttpClient::send(HttpRequest request, Completion completion) {
    auto* process = new QProcess(this);
    // What the helper has to say about a failure goes to the application's own log.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 limit = answerLimit(request);
    // Each connection below copies finish, so the flag is shared between the copies. After a kill,
    // finished still arrives and must find it set.
    auto done = std::make_shared<bool>(false);
    auto finish = [process, done, completion = std::move(completion)](HttpResponse response) {
        if (*done) return;
        *done = true;
        // finish runs inside a signal of the process or of its timer, so deleting the process at
        // once would destroy the sender mid-call.
        process->deleteLater();
        if (completion) completion(std::move(response));
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, this, [process, limit, finish] {
        // Nothing is read before the process ends, so bytesAvailable is the whole length of the
        // answer so far.
        if (process->bytesAvailable() <= limit) return;
        process->kill();
        finish(failed("the network helper's answer is longer than the request allows"));
    });
    QObject::connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError error) {
        // A crash or a kill ends with `finished` as well, which says so.
        if (error != QProcess::FailedToStart) return;
        finish(failed("the network helper did not start: " + process->errorString().toStdString()));
    });
    QObject::connect(
        process, &QProcess::finished, this, [process, finish](int exitCode, QProcess::ExitStatus exitStatus) {
            const QByteArray answer = process->readAllStandardOutput();
            if (exitStatus != QProcess::NormalExit || exitCode != 0) {
                finish(failed(exitStatus == QProcess::NormalExit
                                  ? "the network helper failed with status " + std::to_string(exitCode)
                                  : std::string("the network helper stopped unexpectedly")));
                return;
            }
            auto response = HttpExchange::decodeResponse(std::string_view(answer.data(), answer.size()));
            finish(response ? std::move(*response) : failed("the network helper's answer is not readable"));
        });
    if (const auto milliseconds = deadline(request)) {
        // As a child of the process the timer is deleted with it, so an answered request leaves
        // none behind.
        auto* timer = new QTimer(process);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, this, [process, finish] {
            process->kill();
            finish(failed("the network helper ran past the request's time-out", HttpResponse::Failure::timedOut));
        });
        timer->start(*milliseconds);
    }
    // Started only after the connections are made, so that an early failure is not missed.
    process->start(QString::fromStdString(helper_.string()), {});
    const std::string input = HttpExchange::encode(request);
    // QProcess buffers the data until the helper takes it, and closing the channel waits for that;
    // the helper then sees the end of its input.
    process->write(input.data(), static_cast<qint64>(input.size()));
    process->closeWriteChannel();
}

} // namespace quillabode
