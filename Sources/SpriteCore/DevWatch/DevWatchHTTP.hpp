#pragma once

#include "DevWatch/DevWatchHTTPFailure.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace quillabode {

/// One HTTP response from the engine's socket.
struct DevWatchHTTPResponse {
    int status = 0;
    /// Names in lower case, values trimmed; no name twice.
    std::map<std::string, std::string> headers;
    /// With any chunked coding removed.
    std::string body;

    bool operator==(const DevWatchHTTPResponse&) const = default;
};

namespace DevWatchHTTP {

/// Longest header block accepted, in bytes.
inline constexpr std::size_t maxHeaderBytes = 16384;

/// Reads a complete response (the peer has closed). Throws DevWatchHTTPFailure `tooLarge` when there are
/// more than `maxBytes` bytes, `malformed` for anything that is not plain HTTP/1.x.
DevWatchHTTPResponse parse(std::string_view bytes, std::int64_t maxBytes);

/// Removes chunked transfer coding; throws DevWatchHTTPFailure `malformed` for broken coding, trailing bytes or
/// a decoded body longer than `maxBytes`.
std::string dechunk(std::string_view data, std::int64_t maxBytes);

} // namespace DevWatchHTTP

/// One HTTP/1.1 request without a body over a local stream socket, blocking until the peer closes, an
/// error or `timeout` seconds in all. Nothing is sent unless the socket file and the listening process
/// both belong to the current user. Methods "GET" and "POST" only; `timeout` in (0, 10]; `maxBytes` at
/// least 1024. Throws DevWatchHTTPFailure.
DevWatchHTTPResponse unixHTTPRequest(std::string_view socketPath, std::string_view method, std::string_view target,
                                     double timeout, std::int64_t maxBytes);

} // namespace quillabode
