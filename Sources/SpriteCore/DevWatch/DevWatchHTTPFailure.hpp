#pragma once

#include <exception>
#include <string>

namespace quillabode {

/// Why one request over the engine's unix socket failed.
class DevWatchHTTPFailure : public std::exception {
public:
    enum class Case {
        /// A system call failed; `error()` is its errno (or the socket's pending error).
        syscall,
        /// The socket file or the process behind it is not the current user's.
        unsafeSocket,
        /// The method, target, timeout, size limit or socket path is outside what is allowed.
        invalidRequest,
        timeout,
        tooLarge,
        malformed,
    };

    static DevWatchHTTPFailure syscall(int error) { return DevWatchHTTPFailure(Case::syscall, error); }
    static DevWatchHTTPFailure unsafeSocket() { return DevWatchHTTPFailure(Case::unsafeSocket); }
    static DevWatchHTTPFailure invalidRequest() { return DevWatchHTTPFailure(Case::invalidRequest); }
    static DevWatchHTTPFailure timeout() { return DevWatchHTTPFailure(Case::timeout); }
    static DevWatchHTTPFailure tooLarge() { return DevWatchHTTPFailure(Case::tooLarge); }
    static DevWatchHTTPFailure malformed() { return DevWatchHTTPFailure(Case::malformed); }

    Case kind() const { return case_; }
    /// The errno of `syscall`; 0 for the other cases.
    int error() const { return error_; }
    /// "syscall(ECONNREFUSED)", "timeout", … : the case with the errno's symbolic name.
    const char* what() const noexcept override { return text_.c_str(); }

    bool operator==(const DevWatchHTTPFailure& other) const { return case_ == other.case_ && error_ == other.error_; }

private:
    explicit DevWatchHTTPFailure(Case kind, int error = 0);

    Case case_;
    int error_;
    std::string text_;
};

/// The symbolic name of an errno value ("EAGAIN"), or "errno <n>" when the C library has none.
std::string devWatchErrnoName(int error);

} // namespace quillabode
