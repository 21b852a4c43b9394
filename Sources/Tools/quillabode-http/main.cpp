// The network helper: sends one HTTP request, read as a JSON document on standard input, and writes the response
// the same way on standard output. The application starts one for each request of its long-running services,
// so that the network and TLS libraries are loaded in this short-lived process and never in the application.
#include "Foundation/CommandLine.hpp"
#include "Foundation/HttpExchange.hpp"
#include "Platform/QtHttpClient.hpp"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

using namespace quillabode;

namespace {

constexpr std::string_view usage = "usage: quillabode-http\n"
                                   "Sends the HTTP request read on standard input and writes its response on\n"
                                   "standard output, both as Quillabode's JSON exchange documents.\n"
                                   "  --help             show this and exit\n"
                                   "  --version          show the version and exit\n";

/// Requests are small; a larger input is not one of ours.
constexpr std::size_t maximumRequestBytes = 16 * 1024 * 1024;

/// What the process has read in all (/proc/self/io's rchar: sockets, files, the request), or none.
std::optional<unsigned long long> bytesRead() {
    std::FILE* file = std::fopen("/proc/self/io", "re");
    if (file == nullptr) return std::nullopt;
    unsigned long long value = 0;
    const bool found = std::fscanf(file, "rchar: %llu", &value) == 1;
    std::fclose(file);
    return found ? std::optional(value) : std::nullopt;
}

/// The process's resident size in bytes, or none.
std::optional<unsigned long long> residentBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "re");
    if (file == nullptr) return std::nullopt;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const bool found = std::fscanf(file, "%llu %llu", &size, &resident) == 2;
    std::fclose(file);
    return found ? std::optional(resident * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE))) : std::nullopt;
}

/// Writes the one answer and ends the process at once: Qt's network thread may still be busy with a peer that
/// keeps sending, and nothing else is left to do.
[[noreturn]] void answerAndExit(const HttpResponse& response) {
    const std::string answer = HttpExchange::encode(response);
    const bool written =
        std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size() && std::fflush(stdout) == 0;
    std::_Exit(written ? 0 : 1);
}

/// Holds the request to its cap and its whole deadline whatever Qt's network thread does. A peer that sends a
/// chunked body flat out keeps that thread reading for as long as data keeps coming: the body piles up there,
/// out of reach of the cap, and an abort waits until the thread looks up. This watch, on a thread of its own,
/// counts the bytes the process reads and the time, and answers for the request when either runs out.
class RequestBounds {
public:
    explicit RequestBounds(const HttpRequest& request)
        : deadline_(request.wholeDeadline()), cap_(request.maxBodyBytes), readBefore_(bytesRead()),
          residentBefore_(residentBytes()), thread_([this] { watch(); }) {}

    ~RequestBounds() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    RequestBounds(const RequestBounds&) = delete;
    RequestBounds& operator=(const RequestBounds&) = delete;

    /// The one answer, from whichever side has it first.
    void answer(const HttpResponse& response) {
        const std::lock_guard lock(mutex_);
        answerAndExit(response);
    }

private:
    /// Seconds past the deadline that the client's own time-out is given to answer first, with Qt's words.
    static constexpr double deadlineGrace = 0.5;
    /// Bytes read beyond the body itself before the body counts as past its cap: room for the head, chunk
    /// framing at its most wasteful and what is read on the way (certificates, name lookups).
    static constexpr unsigned long long readAllowance = 4ULL * 1024 * 1024;
    /// Growth of the resident size that a body within its cap never comes near, for a system where the bytes
    /// read cannot be counted.
    static constexpr unsigned long long residentAllowance = 64ULL * 1024 * 1024;

    bool pastCap() const {
        if (cap_ == 0) return false;
        const unsigned long long body = static_cast<unsigned long long>(cap_) * 8;
        if (readBefore_) {
            const auto read = bytesRead();
            if (read && *read > *readBefore_ + body + readAllowance) return true;
        }
        if (residentBefore_) {
            const auto resident = residentBytes();
            if (resident && *resident > *residentBefore_ + body + residentAllowance) return true;
        }
        return false;
    }

    void watch() {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, milliseconds(10), [this] { return stopping_; })) {
            if (pastCap()) {
                HttpResponse response;
                response.tooLarge = true;
                response.errorDescription = "the body is longer than the request allows";
                answerAndExit(response);
            }
            if (std::isfinite(deadline_) &&
                duration<double>(steady_clock::now() - start).count() > deadline_ + deadlineGrace) {
                HttpResponse response;
                response.failure = HttpResponse::Failure::timedOut;
                response.errorDescription = "the request ran past its deadline";
                answerAndExit(response);
            }
        }
    }

    const double deadline_;
    const std::size_t cap_;
    const std::optional<unsigned long long> readBefore_;
    const std::optional<unsigned long long> residentBefore_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (const int status = CommandLine::answer(argv[1], "quillabode-http", usage); status >= 0) return status;
        return CommandLine::printUsage(usage, false);
    }
    // A reader that went away is told by the write's failure.
    std::signal(SIGPIPE, SIG_IGN);
    std::string input;
    char buffer[65536];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        input.append(buffer, read);
        if (input.size() > maximumRequestBytes) {
            std::fputs("quillabode-http: the request is too large\n", stderr);
            return 2;
        }
    }
    const auto request = HttpExchange::decodeRequest(input);
    if (!request) {
        std::fputs("quillabode-http: the request is not readable\n", stderr);
        return 2;
    }
    QCoreApplication application(argc, argv);
    QtHttpClient client;
    RequestBounds bounds(*request);
    client.send(*request, [&bounds](HttpResponse response) { bounds.answer(response); });
    QCoreApplication::exec();
    return 1;
}
