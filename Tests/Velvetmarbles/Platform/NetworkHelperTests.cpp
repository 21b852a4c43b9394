// The network helper run on its own, as the application runs it, against loopback peers on a thread of their own
// that send as fast as the connection takes or as slowly as they like.
#include "Foundation/HttpExchange.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quillabode;

namespace {

/// A server on 127.0.0.1 for one connection at a time: after the request's head it sends a head of its own
/// and then a body in the chosen way, until the client goes or the server is destroyed.
class PosixPeer {
public:
    enum class Body {
        /// A short body, all at once.
        small,
        /// 1 MiB chunks, each sent as soon as the connection takes it, without end.
        flood,
        /// A byte every 100 ms.
        drip,
    };

    explicit PosixPeer(Body body) : body_(body) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~PosixPeer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }

private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            answer(client);
            ::close(client);
        }
    }

    bool send(int client, const std::string& bytes) const {
        std::size_t sent = 0;
        while (sent < bytes.size() && !stopping_) {
            const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return !stopping_;
    }

    void answer(int client) const {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        switch (body_) {
        case Body::small:
            send(client, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
            return;
        case Body::flood: {
            if (!send(client, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
            const std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
            while (send(client, chunk)) {
            }
            return;
        }
        case Body::drip:
            if (!send(client, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
            for (int i = 0; i < 600 && send(client, "x"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
    }

    Body body_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

struct HelperRun {
    /// Whether it ended by itself within the wait.
    bool ended = false;
    int status = -1;
    std::optional<HttpResponse> answer;
    double seconds = 0;
    /// Its peak resident size in bytes, 0 if unknown.
    long long peakResident = 0;
};

/// Runs the helper with the request on its input and reads its answer, waiting at most `wait` seconds before
/// it is killed.
HelperRun runHelper(const HttpRequest& request, double wait = 60) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    const quillabode::testing::TemporaryFolder folder;
    const std::string peakFile = (folder / "peak").string();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("no fork");
    if (child == 0) {
        // A group of its own, so that a kill ends the helper with its launcher.
        ::setpgid(0, 0);
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        // Forked from here, the helper's peak would count this whole test process.
        ::execl(QUILLABODE_PEAK_RESIDENT, QUILLABODE_PEAK_RESIDENT, peakFile.c_str(), QUILLABODE_HTTP_HELPER,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(child, child);
    ::close(input[0]);
    ::close(output[1]);
    const std::string text = HttpExchange::encode(request);
    const bool written = ::write(input[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(input[1]);

    HelperRun run;
    std::string answer;
    const auto limit = start + std::chrono::duration<double>(wait);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        pollfd readable{output[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) == 0) break;
        char buffer[65536];
        const ssize_t n = ::read(output[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            run.ended = true;
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(output[0]);
    if (!run.ended) ::kill(-child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = written && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::FILE* peak = std::fopen(peakFile.c_str(), "r")) {
        if (std::fscanf(peak, "%lld", &run.peakResident) != 1) run.peakResident = 0;
        std::fclose(peak);
    }
    run.answer = HttpExchange::decodeResponse(answer);
    return run;
}

} // namespace

TEST(NetworkHelper, APeerSendingFlatOutIsStoppedAtTheCapWithinTheTimeOut) {
    ::signal(SIGPIPE, SIG_IGN);
    HttpRequest request;
    request.maxBodyBytes = 1024 * 1024;
    request.timeout = 10;

    PosixPeer small(PosixPeer::Body::small);
    request.url = small.url();
    const HelperRun usual = runHelper(request);
    ASSERT_TRUE(usual.ended);
    ASSERT_TRUE(usual.answer);
    EXPECT_EQ(usual.answer->body, "hello");
    ASSERT_GT(usual.peakResident, 0);

    PosixPeer flood(PosixPeer::Body::flood);
    request.url = flood.url();
    const HelperRun run = runHelper(request);
    ASSERT_TRUE(run.ended) << "still running after " << run.seconds << " s";
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(run.answer);
    EXPECT_TRUE(run.answer->tooLarge);
    EXPECT_LE(run.answer->body.size(), request.maxBodyBytes + 1);
    EXPECT_LT(run.seconds, request.timeout);
    ASSERT_GT(run.peakResident, 0);
    // Not piled up until the time-out, which takes gigabytes. The watch looks every 10 ms, but on a loaded
    // machine it can wait a second while the network thread reads on at loopback speed, so the margin is wide.
    EXPECT_LT(run.peakResident,
              usual.peakResident + static_cast<long long>(request.maxBodyBytes) + 1024LL * 1024 * 1024)
        << "peak " << run.peakResident / 1024 / 1024 << " MiB, a small answer " << usual.peakResident / 1024 / 1024
        << " MiB";
}

TEST(NetworkHelper, APeerSendingAByteNowAndThenIsStoppedAtTheDeadlineByTheHelperItself) {
    ::signal(SIGPIPE, SIG_IGN);
    PosixPeer drip(PosixPeer::Body::drip);
    HttpRequest request;
    request.url = drip.url();
    // The drip never lets the time-out run out.
    request.timeout = 2;
    request.deadline = 1;
    const HelperRun run = runHelper(request, 30);
    ASSERT_TRUE(run.ended) << "still running after " << run.seconds << " s";
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(run.answer);
    EXPECT_EQ(run.answer->status, 0);
    EXPECT_EQ(run.answer->failure, HttpResponse::Failure::timedOut);
}
