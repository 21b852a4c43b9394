#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillabode {

/// One HTTP request. Nothing is shared between requests: no cookies, cache or stored credentials.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    /// Set exactly as given; the client adds only what the protocol needs.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// Seconds the transfer may go without progress before it fails as timed out.
    double timeout = 60;
    /// Seconds the whole request may take, progress or not, before it fails as timed out; none: the time-out
    /// and `deadlineMargin` more, so that a peer sending a byte now and then cannot hold the request for good.
    std::optional<double> deadline;
    static constexpr double deadlineMargin = 10;
    /// The whole request's limit in seconds: infinite when the time-out is and no deadline is set.
    double wholeDeadline() const { return deadline ? *deadline : timeout + deadlineMargin; }
    /// Redirects are reported as they are (3xx) unless asked to be followed.
    bool followRedirects = false;
    /// When not 0, reading stops once the body is longer than this (see HttpResponse::tooLarge).
    std::size_t maxBodyBytes = 0;
};

struct HttpResponse {
    enum class Failure {
        none,
        /// No progress within the request's time-out.
        timedOut,
        /// No usable reply: no connection, a reset or TLS failure, a body cut short or undecodable, a bad header.
        connection,
    };

    /// The HTTP status code; 0 when no HTTP reply arrived.
    int status = 0;
    std::string body;
    Failure failure = Failure::none;
    /// The transport's own words for a failure, for logs.
    std::string errorDescription;
    /// The body was longer than the request's maxBodyBytes: the transfer was stopped and `body` holds
    /// at most one byte more than the cap.
    bool tooLarge = false;
};

} // namespace quillabode
