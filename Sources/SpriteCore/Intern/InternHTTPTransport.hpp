#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillabode {

/// The end of an asynchronous operation: a value, or none and the failure.
template <typename T> using InternDone = std::function<void(std::optional<T> value, std::exception_ptr failure)>;
/// The end of an asynchronous operation without a value: the failure or none.
using InternFinished = std::function<void(std::exception_ptr failure)>;

/// An operation given up because its result no longer counts (a disconnect meanwhile, a cancelled caller).
class InternCancellation : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

/// The platform's HTTP call failed before an answer came (no network, time-out, TLS failure), in its own words.
class InternTransportFailure : public std::runtime_error {
public:
    InternTransportFailure(std::string description, bool timedOut)
        : std::runtime_error(std::move(description)), timedOut_(timedOut) {}
    bool timedOut() const { return timedOut_; }

private:
    bool timedOut_;
};

/// One request as the caller built it.
struct InternHTTPRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// Seconds.
    double timeout = 60;
};

struct InternHTTPResponse {
    std::int64_t status = 0;
    /// The complete body.
    std::string data;
    bool operator==(const InternHTTPResponse&) const = default;
};

/// Sends the mail feature's requests. Never follows a redirect; every status comes back unchanged.
class InternHTTPTransport {
public:
    /// The largest body accepted; a longer one fails with InternError transport.
    static constexpr std::size_t maxBodyBytes = 4'000'000;

    virtual ~InternHTTPTransport() = default;
    /// `done` runs once, on the main thread.
    virtual void send(InternHTTPRequest request, InternDone<InternHTTPResponse> done) = 0;
};

} // namespace quillabode
