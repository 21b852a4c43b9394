/*
 * Listens on a Unix stream socket and serves it from one background thread, which reads a request,
 * records it, asks the responder and sends the reply. The places where the thread waits for input
 * also watch an eventfd, through which the destructor tells it to stop. The responder runs on that
 * thread, so state it shares with the test needs its own protection. The mutex covers only the
 * recorded requests.
 */
#include "UnixSocketStandIn.hpp"

#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillabode::testing {

UnixSocketStandIn::UnixSocketStandIn(std::filesystem::path path, Responder responder, int backlog)
    : path_(std::move(path)), responder_(std::move(responder)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path_.string();
    // An equal size is refused too, because the final null character needs a place: with the 108
    // bytes Linux has here, 107 characters fit.
    if (text.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, backlog) != 0)
        throw std::runtime_error("cannot listen on " + text + ": " + std::strerror(errno));
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    // Started last, since run() uses both descriptors at once.
    thread_ = std::thread([this] { run(); });
}

UnixSocketStandIn::~UnixSocketStandIn() {
    // Nothing reads this counter back, so the eventfd stays readable and each later poll() returns
    // at once. The descriptors are closed only after the join, when the thread no longer uses
    // them.
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(listener_);
    ::close(wake_);
}

std::vector<std::string> UnixSocketStandIn::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

UnixSocketStandIn::Reply UnixSocketStandIn::http(int status, const std::string& body, const std::string& extraHeaders) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Stand-in\r\n";
    text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    // Each extra header must bring its own line ending, as the next line adds only the empty line
    // that ends the head.
    text += extraHeaders;
    text += "\r\n" + body;
    return {text, Reply::Then::close};
}

bool UnixSocketStandIn::waitReadable(int fd) {
    for (;;) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Checked first, so a stop wins over data that is also waiting.
        if (entries[1].revents) return false;
        // Also true for a hang-up or an error, which the following call then reports.
        if (entries[0].revents) return true;
    }
}

void UnixSocketStandIn::run() {
    for (;;) {
        if (paused_) {
            // Only the stop ends a pause.
            pollfd wake{wake_, POLLIN, 0};
            ::poll(&wake, 1, -1);
            return;
        }
        if (!waitReadable(listener_)) return;
        // A pause does not wake the poll, so the next connection does. This second check leaves it
        // in the backlog, not accepted.
        if (paused_) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::string request;
        char buffer[4096];
        // The head may arrive in pieces, so the whole text is searched again after each one.
        while (request.find("\r\n\r\n") == std::string::npos && waitReadable(connection)) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            // If the peer closes early, the part received is still recorded and given to the
            // responder.
            if (count <= 0) break;
            request.append(buffer, static_cast<std::size_t>(count));
        }
        {
            std::lock_guard lock(mutex_);
            // Recorded before the reply is sent, so a client that has its answer finds its request
            // in requests().
            requests_.push_back(request);
        }
        const Reply reply = responder_(request);
        if (reply.then != Reply::Then::silent) {
            for (std::size_t sent = 0; sent < reply.bytes.size();) {
                // send() may take only part of the bytes, so the loop goes on from there.
                // MSG_NOSIGNAL turns a vanished client into an error here, where SIGPIPE could end
                // the test program.
                const ssize_t count =
                    ::send(connection, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
                if (count <= 0) break;
                sent += static_cast<std::size_t>(count);
            }
        }
        // Holding a connection open occupies the only thread, so no further connection is served
        // before the stop.
        if (reply.then != Reply::Then::close) {
            pollfd wake{wake_, POLLIN, 0};
            ::poll(&wake, 1, -1);
            ::close(connection);
            return;
        }
        ::close(connection);
    }
}

} // namespace quillabode::testing
