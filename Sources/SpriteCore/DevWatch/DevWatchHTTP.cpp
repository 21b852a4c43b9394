/*
 * Sends one request over a local stream socket and turns the bytes that come back into a status,
 * headers and body. The request function checks its arguments and the socket file, connects,
 * checks the peer's user, sends, then collects bytes until the peer closes and passes them to the
 * parser. The parser splits the header block and picks the body by its transfer coding or stated
 * length. One deadline, fixed before connecting, bounds all the waiting, and each failure leaves
 * as a DevWatchHTTPFailure.
 */
#include "DevWatch/DevWatchHTTP.hpp"

#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace quillabode {

namespace {

/// The historical sun_path size: the bound keeps one path rule on every system.
constexpr std::size_t socketPathCapacity = 104;
/// Longest chunk-size or trailer line: the CR may sit at most this many bytes past the line's start.
constexpr std::size_t maxChunkLineOffset = 16385;
constexpr std::size_t receiveBufferSize = 8192;

/// A decimal integer with an optional sign and nothing else; none on overflow.
std::optional<std::int64_t> decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (negative) {
            // Negative numbers are built downwards, so INT64_MIN itself can be read although its
            // positive form does not fit. The test runs before the multiplication, as signed
            // overflow would be undefined.
            if (value < (INT64_MIN + digit) / 10) return std::nullopt;
            value = value * 10 - digit;
        } else {
            if (value > (INT64_MAX - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

/// The position of the CR of the next CR LF at or after `start`, within the line length bound.
std::optional<std::size_t> chunkLineEnd(std::string_view data, std::size_t start) {
    // Stopping while p + 1 is still inside the data keeps the look at the LF in range.
    for (std::size_t p = start; p + 1 < data.size() && p - start <= maxChunkLineOffset; ++p)
        if (data[p] == '\r' && data[p + 1] == '\n') return p;
    return std::nullopt;
}

// Walks the chunks by offset. With "4\r\nabcd\r\n0\r\n\r\n" (14 bytes) the first CR is at 1, so
// the data starts at 3, ends at 7 and the next size line starts at 9. That line gives size 0, the
// trailer starts at 12 and is empty, and 12 + 2 equals 14, so "abcd" is returned.
std::string dechunkBody(std::string_view data, std::int64_t maxBytes) {
    if (data.size() < 2) throw DevWatchHTTPFailure::malformed();
    std::string output;
    std::size_t offset = 0;
    for (;;) {
        const auto end = chunkLineEnd(data, offset);
        if (!end) throw DevWatchHTTPFailure::malformed();
        // The size is ASCII; other bytes only matter by failing the hex test below.
        const std::string_view line = data.substr(offset, *end - offset);
        // Whatever follows a semicolon is a chunk extension and is ignored.
        const std::string_view sizeField = line.substr(0, line.find(';'));
        if (sizeField.empty()) throw DevWatchHTTPFailure::malformed();
        std::uint64_t size = 0;
        for (char c : sizeField) {
            int digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                throw DevWatchHTTPFailure::malformed();
            // Checked before multiplying, so a long run of hex digits is refused instead of
            // wrapping round to a small size.
            if (size > (static_cast<std::uint64_t>(INT64_MAX) - static_cast<std::uint64_t>(digit)) / 16)
                throw DevWatchHTTPFailure::malformed();
            size = size * 16 + static_cast<std::uint64_t>(digit);
        }
        const std::size_t dataStart = *end + 2;
        if (size == 0) {
            // Trailer lines are skipped unread; the empty line that ends them must end the data.
            std::size_t trailer = dataStart;
            for (;;) {
                // The trailer offset always follows a CR LF found inside the data, so this
                // subtraction cannot wrap below zero.
                if (data.size() - trailer < 2) throw DevWatchHTTPFailure::malformed();
                const auto trailerEnd = chunkLineEnd(data, trailer);
                if (!trailerEnd) throw DevWatchHTTPFailure::malformed();
                if (*trailerEnd == trailer) {
                    if (trailer + 2 != data.size()) throw DevWatchHTTPFailure::malformed();
                    return output;
                }
                trailer = *trailerEnd + 2;
            }
        }
        // Earlier chunks were refused if they went past the limit, so the output is never longer
        // than it and the difference stays non-negative. A negative limit counts as 0.
        const auto room = static_cast<std::uint64_t>(std::max<std::int64_t>(maxBytes, 0)) - output.size();
        if (size > room) throw DevWatchHTTPFailure::malformed();
        const std::size_t remaining = data.size() - dataStart;
        // Two bytes are kept back for the CR LF that closes the chunk. Comparing with remaining -
        // 2, rather than adding 2 to the size, avoids overflow for a huge size.
        if (remaining < 2 || size > remaining - 2) throw DevWatchHTTPFailure::malformed();
        const std::size_t dataEnd = dataStart + static_cast<std::size_t>(size);
        if (data[dataEnd] != '\r' || data[dataEnd + 1] != '\n') throw DevWatchHTTPFailure::malformed();
        output.append(data.substr(dataStart, static_cast<std::size_t>(size)));
        offset = dataEnd + 2;
        // Data that stops after a chunk is refused: only a zero-size chunk may end the body, so a
        // cut-off answer is not taken for a whole one.
        if (data.size() - offset < 2) throw DevWatchHTTPFailure::malformed();
    }
}

// Seconds on the monotonic clock, so a change of the wall clock cannot move a deadline.
double uptime() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice, and by then the number could belong to another
    // file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

/// Waits until the socket shows one of `events`, an error or a hang-up, or the deadline passes.
void ready(int fd, short events, double deadline) {
    for (;;) {
        // Worked out afresh on each pass, so signals that interrupt the poll do not lengthen the
        // total wait.
        const double remaining = deadline - uptime();
        if (remaining <= 0) throw DevWatchHTTPFailure::timeout();
        // Rounded up so that a short remainder still sleeps: 0.0004 s becomes 1 ms, where rounding
        // down would give 0 and make poll return at once.
        const double milliseconds = std::ceil(remaining * 1000);
        const int wait = milliseconds >= static_cast<double>(INT_MAX) ? INT_MAX
                         : milliseconds < 1                           ? 1
                                                                      : static_cast<int>(milliseconds);
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, wait);
        if (result == 0) throw DevWatchHTTPFailure::timeout();
        if (result < 0) {
            if (errno == EINTR) continue;
            throw DevWatchHTTPFailure::syscall(errno);
        }
        if (entry.revents & POLLNVAL) throw DevWatchHTTPFailure::syscall(EBADF);
        // An error or hang-up also counts as ready, since the caller's next socket call then
        // reports the error, the remaining data or the end of the stream.
        if (entry.revents & (events | POLLERR | POLLHUP)) return;
    }
}

bool safeTargetByte(unsigned char byte) { return byte > 0x20 && byte < 0x7F; }

} // namespace

std::string DevWatchHTTP::dechunk(std::string_view data, std::int64_t maxBytes) { return dechunkBody(data, maxBytes); }

DevWatchHTTPResponse DevWatchHTTP::parse(std::string_view bytes, std::int64_t maxBytes) {
    // The negative test comes first because the cast would turn a negative limit into a huge one.
    if (maxBytes < 0 || bytes.size() > static_cast<std::uint64_t>(maxBytes)) throw DevWatchHTTPFailure::tooLarge();
    const auto headerEnd = bytes.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos || headerEnd > maxHeaderBytes) throw DevWatchHTTPFailure::malformed();
    const std::string_view block = bytes.substr(0, headerEnd);
    // Only the header block must be UTF-8; the body may hold any bytes.
    if (!UnicodeText::isValidUTF8(block)) throw DevWatchHTTPFailure::malformed();

    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const auto end = block.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(block.substr(start));
            break;
        }
        lines.push_back(block.substr(start, end - start));
        start = end + 2;
    }

    const std::string_view statusLine = lines.front();
    if (!statusLine.starts_with("HTTP/1.")) throw DevWatchHTTPFailure::malformed();
    std::vector<std::string_view> pieces;
    // Empty pieces between repeated spaces are dropped. "HTTP/1.1 200 OK" gives "HTTP/1.1", "200"
    // and "OK"; the second is the status and the rest is not read.
    for (std::size_t start = 0; start <= statusLine.size();) {
        auto end = statusLine.find(' ', start);
        if (end == std::string_view::npos) end = statusLine.size();
        if (end > start) pieces.push_back(statusLine.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() < 2) throw DevWatchHTTPFailure::malformed();
    const auto status = decimal(pieces[1]);
    if (!status || *status < 100 || *status > 599) throw DevWatchHTTPFailure::malformed();

    DevWatchHTTPResponse response;
    response.status = static_cast<int>(*status);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string_view::npos) throw DevWatchHTTPFailure::malformed();
        auto name = UnicodeText::lowercased(lines[i].substr(0, colon));
        auto value = std::string(trimmedSpacesAndTabs(lines[i].substr(colon + 1)));
        // Names are compared in lower case, so "Host" and "host" count as the same header and the
        // repeat is refused rather than one value silently winning.
        if (!response.headers.emplace(std::move(name), std::move(value)).second) throw DevWatchHTTPFailure::malformed();
    }

    const std::string_view body = bytes.substr(headerEnd + 4);
    const auto transferEncoding = response.headers.find("transfer-encoding");
    const auto contentLength = response.headers.find("content-length");
    if (transferEncoding != response.headers.end()) {
        // Chunked is the one coding understood, and a length beside it is refused because the two
        // could disagree on where the body ends.
        if (UnicodeText::lowercased(transferEncoding->second) != "chunked" || contentLength != response.headers.end())
            throw DevWatchHTTPFailure::malformed();
        response.body = dechunkBody(body, maxBytes);
    } else if (contentLength != response.headers.end()) {
        const auto length = decimal(contentLength->second);
        // The length must match exactly: fewer bytes mean the peer closed early, more mean there
        // is something after the body.
        if (!length || *length < 0 || static_cast<std::uint64_t>(*length) != body.size())
            throw DevWatchHTTPFailure::malformed();
        response.body = std::string(body);
    } else {
        // With neither header, the close of the connection marks the end, so all remaining bytes
        // are the body.
        response.body = std::string(body);
    }
    return response;
}

DevWatchHTTPResponse unixHTTPRequest(std::string_view socketPath, std::string_view method, std::string_view target,
                                     double timeout, std::int64_t maxBytes) {
    if (method != "GET" && method != "POST") throw DevWatchHTTPFailure::invalidRequest();
    if (!target.starts_with('/')) throw DevWatchHTTPFailure::invalidRequest();
    // Spaces, control characters and non-ASCII bytes are refused, so a target cannot end the
    // request line early or add headers of its own.
    for (char c : target)
        if (!safeTargetByte(static_cast<unsigned char>(c))) throw DevWatchHTTPFailure::invalidRequest();
    // NaN needs the finite test, as both comparisons after it would be false and let it through.
    if (!std::isfinite(timeout) || timeout <= 0 || timeout > 10) throw DevWatchHTTPFailure::invalidRequest();
    if (maxBytes < 1024) throw DevWatchHTTPFailure::invalidRequest();

    const std::string path(socketPath);
    if (path.find('\0') != std::string::npos) throw DevWatchHTTPFailure::invalidRequest();
    // lstat does not follow links, so a symbolic link shows up as a link and fails the socket test
    // even when it points to a socket.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || status.st_uid != ::getuid() || (status.st_mode & S_IFMT) != S_IFSOCK)
        throw DevWatchHTTPFailure::unsafeSocket();
    // The added 1 is the closing NUL, so the longest path is 103 bytes. The copy below relies on
    // this bound, and the zeroed address supplies the NUL.
    if (path.size() + 1 > socketPathCapacity) throw DevWatchHTTPFailure::invalidRequest();

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const auto addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);

    // Non-blocking, so that waiting happens in poll under the deadline and not inside connect,
    // send or recv.
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) throw DevWatchHTTPFailure::syscall(errno);
    const int fd = socket.get();
    // Set once for connecting, sending and receiving together; a slow step leaves less time for
    // the next.
    const double deadline = uptime() + timeout;

    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) == 0) break;
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN) {
            // A full backlog: a local socket does not go on connecting by itself, so try again until the
            // deadline rather than mistake the still unconnected socket for a connected one.
            const double remaining = deadline - uptime();
            if (remaining <= 0) throw DevWatchHTTPFailure::timeout();
            ::poll(nullptr, 0, static_cast<int>(std::min(10.0, std::ceil(remaining * 1000))));
            continue;
        }
        if (error != EINPROGRESS) throw DevWatchHTTPFailure::syscall(error);
        ready(fd, POLLOUT, deadline);
        // Being writable only says that the attempt has finished; the pending socket error tells
        // whether it succeeded.
        int pending = 0;
        socklen_t length = sizeof pending;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) throw DevWatchHTTPFailure::syscall(errno);
        if (pending != 0) throw DevWatchHTTPFailure::syscall(pending);
        break;
    }

    // The listening process must be ours too, whoever owns the file by now; nothing is sent before this.
    ucred peer{};
    socklen_t peerLength = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peerLength != sizeof peer ||
        peer.uid != ::getuid())
        throw DevWatchHTTPFailure::unsafeSocket();

    std::string request;
    request.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
    // The receive loop below ends when the peer closes, so "Connection: close" is needed: on a
    // connection kept open it would wait until the deadline.
    request.append("Host: localhost\r\nAccept: application/json\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    // A send may take only part of the request, so the loop goes on from the first unsent byte.
    for (std::size_t sent = 0; sent < request.size();) {
        ready(fd, POLLOUT, deadline);
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error, where the default
        // SIGPIPE would end the process.
        const ssize_t count = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw DevWatchHTTPFailure::syscall(errno);
        }
        if (count == 0) throw DevWatchHTTPFailure::malformed();
        sent += static_cast<std::size_t>(count);
    }

    std::string received;
    std::vector<char> buffer(receiveBufferSize, 0);
    for (;;) {
        ready(fd, POLLIN, deadline);
        const ssize_t count = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw DevWatchHTTPFailure::syscall(errno);
        }
        if (count == 0) return DevWatchHTTP::parse(received, maxBytes);
        // Tested before appending, so the collected answer never grows past the limit, however
        // much the peer sends.
        if (received.size() + static_cast<std::size_t>(count) > static_cast<std::uint64_t>(maxBytes))
            throw DevWatchHTTPFailure::tooLarge();
        received.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

} // namespace quillabode
