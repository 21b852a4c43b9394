#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace quillabode {

/// Why a container listing or stop failed. Transport failures arrive as DevWatchHTTPFailure and
/// unreadable answers as DevWatchDockerDecodingError instead.
class DevWatchDockerFailure : public std::exception {
public:
    enum class Case {
        /// The engine answered with an unexpected HTTP status, `status()`.
        status,
        /// No engine socket passes the checks, or the container's id is not a safe one.
        unavailable,
        /// The listing is larger than 1 MiB or holds more than 2000 entries.
        invalidResponse,
        /// The container is gone or changed since the user confirmed, or the confirmation is stale.
        changedContainer,
        /// The engine does not speak API 1.42 or later.
        unsupportedAPI,
    };

    static DevWatchDockerFailure status(int code) { return DevWatchDockerFailure(Case::status, code); }
    static DevWatchDockerFailure unavailable() { return DevWatchDockerFailure(Case::unavailable); }
    static DevWatchDockerFailure invalidResponse() { return DevWatchDockerFailure(Case::invalidResponse); }
    static DevWatchDockerFailure changedContainer() { return DevWatchDockerFailure(Case::changedContainer); }
    static DevWatchDockerFailure unsupportedAPI() { return DevWatchDockerFailure(Case::unsupportedAPI); }

    Case kind() const { return case_; }
    /// The HTTP status of `status`; 0 otherwise.
    int statusCode() const { return status_; }
    const char* what() const noexcept override { return text_.c_str(); }

    bool operator==(const DevWatchDockerFailure& other) const {
        return case_ == other.case_ && status_ == other.status_;
    }

private:
    explicit DevWatchDockerFailure(Case kind, int status = 0);

    Case case_;
    int status_;
    std::string text_;
};

/// An engine answer that is not the JSON the client reads: a syntax error, a missing or null required key,
/// a value of the wrong type or a port outside 0…65535. The whole answer is refused.
class DevWatchDockerDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quillabode
