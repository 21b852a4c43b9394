#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillabode::testing {

/// A server on a local stream socket for tests of clients that speak HTTP over it. It accepts one
/// connection at a time on a thread of its own, reads the request head, and answers as the responder says.
class UnixSocketStandIn {
public:
    struct Reply {
        /// Written as they are.
        std::string bytes;
        enum class Then {
            close,
            /// Keep the connection open until the stand-in stops.
            keepOpen,
            /// Write nothing and keep the connection open.
            silent,
        } then = Then::close;
    };
    /// Gets the request head (up to and with the empty line) and gives the reply.
    using Responder = std::function<Reply(const std::string& request)>;

    /// Listens on `path`, created by this process (so owned by its user). `backlog` as for listen().
    UnixSocketStandIn(std::filesystem::path path, Responder responder, int backlog = 16);
    ~UnixSocketStandIn();
    UnixSocketStandIn(const UnixSocketStandIn&) = delete;
    UnixSocketStandIn& operator=(const UnixSocketStandIn&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// The request heads received so far, one per connection, in order.
    std::vector<std::string> requests() const;
    /// Stops accepting: connections wait in the backlog.
    void pauseAccepting() { paused_ = true; }

    /// Replies a canned HTTP response.
    static Reply http(int status, const std::string& body, const std::string& extraHeaders = {});

private:
    void run();
    bool waitReadable(int fd);

    std::filesystem::path path_;
    Responder responder_;
    int listener_ = -1;
    int wake_ = -1;
    std::atomic<bool> paused_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace quillabode::testing
