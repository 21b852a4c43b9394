#include "DevWatch/DevWatchHTTP.hpp"

#include "TestSupport.hpp"
#include "UnixSocketStandIn.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillabode;
using quillabode::testing::TemporaryFolder;
using quillabode::testing::UnixSocketStandIn;
using Case = DevWatchHTTPFailure::Case;

namespace {

// Runs the body and hands back a copy of the client's own failure, or nothing when the body
// returns normally. Any other exception type passes through and fails the test on its own, so an
// unexpected error cannot be mistaken for an expected one. Callers must assert that the result is
// set before they dereference it.
std::optional<DevWatchHTTPFailure> failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const DevWatchHTTPFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

// The lambda captures by copy because the server keeps it and calls it long after this function
// has returned. Even though `body` is a reference parameter, the capture holds its own string.
UnixSocketStandIn::Responder answering(int status, const std::string& body) {
    return [=](const std::string&) { return UnixSocketStandIn::http(status, body); };
}

/// A socket path of exactly `length` bytes inside `folder`.
std::string pathOfLength(const TemporaryFolder& folder, std::size_t length) {
    // The folder, the slash and the filler add up to `length`: with a 30-byte folder path and a
    // length of 103, the prefix takes 31 bytes and 72 letters follow. `length` must be no smaller
    // than the prefix, because the subtraction is unsigned.
    std::string path = folder.path().string() + "/";
    path += std::string(length - path.size(), 's');
    return path;
}

} // namespace

// Each row is a whole response. A row without a failure must parse to the given status and body,
// and one with a failure must throw that kind. The rows come in pairs around a rule where
// possible, such as a body one byte shorter and one byte longer than its declared length, both
// refused.
TEST(DevWatchHTTPParse, Table) {
    struct Row {
        const char* name;
        std::string bytes;
        std::optional<Case> failure;
        int status = 0;
        std::string body;
    };
    const std::string bigHeader = "HTTP/1.1 200 OK\r\nX: ";
    // `blockLength` counts the status line and the header line but not the blank line that ends
    // them. The fixed start is 20 bytes, so 16384 gives 16364 letters and is accepted, while one
    // letter more is refused. That pins the header limit to the exact byte.
    const auto headerOf = [&](std::size_t blockLength) {
        return bigHeader + std::string(blockLength - bigHeader.size(), 'a') + "\r\n\r\n";
    };
    const std::vector<Row> rows = {
        {"HTTP/1.0 204 without header lines", "HTTP/1.0 204 No Content\r\n\r\n", {}, 204, ""},
        {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", {}, 200, "hi"},
        {"no length: body until close", "HTTP/1.1 200 OK\r\nX-A: 1\r\n\r\n[1,2]", {}, 200, "[1,2]"},
        {"runs of spaces in the status line", "HTTP/1.1   404   Not Found\r\n\r\n", {}, 404, ""},
        {"signed status", "HTTP/1.1 +200 OK\r\n\r\n", {}, 200, ""},
        {"HTTP/2", "HTTP/2 200 OK\r\n\r\n", Case::malformed},
        {"another protocol", "ICY 200 OK\r\n\r\n", Case::malformed},
        {"status 99", "HTTP/1.1 99 Low\r\n\r\n", Case::malformed},
        {"status 600", "HTTP/1.1 600 High\r\n\r\n", Case::malformed},
        {"no status", "HTTP/1.1\r\n\r\n", Case::malformed},
        {"status not a number", "HTTP/1.1 2OO OK\r\n\r\n", Case::malformed},
        {"no end of headers", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", Case::malformed},
        {"nothing at all", "", Case::malformed},
        {"header line without colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", Case::malformed},
        {"names differing in case", "HTTP/1.1 200 OK\r\nX-Id: 1\r\nx-id: 2\r\n\r\n", Case::malformed},
        {"invalid UTF-8 in a header", "HTTP/1.1 200 OK\r\nX: \xff\r\n\r\n", Case::malformed},
        {"header block of 16384 bytes", headerOf(16384), {}, 200, ""},
        {"header block of 16385 bytes", headerOf(16385), Case::malformed},
        {"gzip then chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", Case::malformed},
        {"CHUNKED in capitals",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
         {},
         200,
         "hi"},
        {"chunked with a length", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 7\r\n\r\n0\r\n\r\n",
         Case::malformed},
        {"length 5, body 4", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabcd", Case::malformed},
        {"length 5, body 6", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabcdef", Case::malformed},
        {"length +5", "HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nabcde", {}, 200, "abcde"},
        {"length -1", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", Case::malformed},
        {"empty length", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", Case::malformed},
        {"length with a unit", "HTTP/1.1 200 OK\r\nContent-Length: 5b\r\n\r\nabcde", Case::malformed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.failure) {
            // The limit of 1 MiB is far above the size of any row, so a refusal here comes from
            // the content and not from the size check.
            const auto failure = failureOf([&] { DevWatchHTTP::parse(row.bytes, 1 << 20); });
            // A failed assertion leaves the whole test, so the rows after it are not run. It has
            // to be fatal because the next line dereferences the optional.
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->kind(), *row.failure);
        } else {
            const auto response = DevWatchHTTP::parse(row.bytes, 1 << 20);
            EXPECT_EQ(response.status, row.status);
            EXPECT_EQ(response.body, row.body);
        }
    }
}

// Names are folded to lower case, and spaces and tabs are cut from both ends of a value. A value
// directly after the colon is accepted, and a header with nothing after the colon stays in the map
// as an empty string instead of being dropped.
TEST(DevWatchHTTPParse, HeadersAreLowerCaseNamesWithTrimmedValues) {
    const auto response = DevWatchHTTP::parse("HTTP/1.1 200 OK\r\nContent-Type: \t application/json \t\r\n"
                                              "Api-Version:1.41\r\nX-Empty:\r\n\r\n",
                                              1024);
    // Comparing the whole map also catches a header that should not be there, which looking up
    // single names would miss.
    const std::map<std::string, std::string> expected = {
        {"content-type", "application/json"}, {"api-version", "1.41"}, {"x-empty", ""}};
    EXPECT_EQ(response.headers, expected);
}

// Calls the chunk decoder directly, without a status line or headers. Sizes are bare hexadecimal
// digits: an extension may follow a semicolon, but a sign or a space after the digits is refused.
// The data must end exactly with the last chunk, its trailers and an empty line, so both missing
// and surplus bytes count as malformed.
TEST(DevWatchHTTPParse, ChunkedTable) {
    struct Row {
        const char* name;
        std::string chunked;
        std::optional<std::string> body; // none: malformed
        // Most rows stay far below this default. The last two set 1024 to show that the limit
        // applies to the sum: hex 200 twice is 512 + 512 = 1024 and passes, while hex 258 twice is
        // 600 + 600 = 1200 and fails although either chunk alone would fit. Here the decoder
        // reports malformed, not too large.
        std::int64_t limit = 1 << 20;
    };
    // Leading zeros lengthen the size line without changing its value. With a final 4 the line is
    // 16385 bytes long and still means four bytes; one more zero makes it 16386 and it is refused.
    const std::string zeros(16384, '0');
    // Two rows guard the arithmetic. Hex 8000000000000000 is 2^63, one more than a signed 64-bit
    // integer holds. Hex 7fffffffffffffff does fit, so it has to be refused by comparing it with
    // what is left or allowed, and adding it to a position first would overflow.
    const std::vector<Row> rows = {
        {"two chunks", "4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n", "Wikipedia"},
        {"extension after a semicolon", "4;name=\"x y\"\r\nWiki\r\n0\r\n\r\n", "Wiki"},
        {"hex in both cases", "a\r\n0123456789\r\nA\r\nabcdefghij\r\n0\r\n\r\n", "0123456789abcdefghij"},
        {"trailers skipped", "4\r\nWiki\r\n0\r\nX-Trailer: 1\r\nY: 2\r\n\r\n", "Wiki"},
        {"empty body", "0\r\n\r\n", ""},
        {"space after the size", "4 \r\nWiki\r\n0\r\n\r\n", std::nullopt},
        {"sign in the size", "+4\r\nWiki\r\n0\r\n\r\n", std::nullopt},
        {"empty size", ";x\r\nWiki\r\n0\r\n\r\n", std::nullopt},
        {"byte after the end", "4\r\nWiki\r\n0\r\n\r\nX", std::nullopt},
        {"no last chunk", "4\r\nWiki\r\n", std::nullopt},
        {"no empty line after the last chunk", "4\r\nWiki\r\n0\r\n", std::nullopt},
        {"chunk longer than said", "4\r\nWikip\r\n0\r\n\r\n", std::nullopt},
        {"chunk shorter than the data", "6\r\nWiki\r\n0\r\n\r\n", std::nullopt},
        {"size overflows", "8000000000000000\r\nx\r\n0\r\n\r\n", std::nullopt},
        {"size far beyond the data", "7fffffffffffffff\r\nx\r\n0\r\n\r\n", std::nullopt},
        {"one byte", "0", std::nullopt},
        {"size line of 16385 bytes", zeros + "4\r\nWiki\r\n0\r\n\r\n", "Wiki"},
        {"size line of 16386 bytes", zeros + "04\r\nWiki\r\n0\r\n\r\n", std::nullopt},
        {"chunks up to the limit",
         "200\r\n" + std::string(512, 'a') + "\r\n200\r\n" + std::string(512, 'b') + "\r\n0\r\n\r\n",
         std::string(512, 'a') + std::string(512, 'b'), 1024},
        {"chunks over the limit",
         "258\r\n" + std::string(600, 'a') + "\r\n258\r\n" + std::string(600, 'b') + "\r\n0\r\n\r\n", std::nullopt,
         1024},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.body) {
            EXPECT_EQ(DevWatchHTTP::dechunk(row.chunked, row.limit), *row.body);
        } else {
            const auto failure = failureOf([&] { DevWatchHTTP::dechunk(row.chunked, row.limit); });
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->kind(), Case::malformed);
        }
    }
}

// The limit covers the whole response, not just the body. The head is 19 bytes, so 1005 body bytes
// make exactly 1024 and pass, and one more byte gives tooLarge instead of malformed.
TEST(DevWatchHTTPParse, MoreBytesThanTheLimitIsTooLarge) {
    const std::string bytes = "HTTP/1.1 200 OK\r\n\r\n" + std::string(1024 - 19, 'x');
    EXPECT_EQ(DevWatchHTTP::parse(bytes, 1024).body.size(), 1024u - 19);
    const auto failure = failureOf([&] { DevWatchHTTP::parse(bytes + "x", 1024); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Case::tooLarge);
}

// The text of a system call failure carries the symbolic errno name, so logs do not depend on
// platform numbers. A number without a known name falls back to its decimal form.
TEST(DevWatchHTTPFailure, NamesTheErrnoSymbolically) {
    EXPECT_STREQ(DevWatchHTTPFailure::syscall(ECONNREFUSED).what(), "syscall(ECONNREFUSED)");
    EXPECT_STREQ(DevWatchHTTPFailure::syscall(EAGAIN).what(), "syscall(EAGAIN)");
    EXPECT_STREQ(DevWatchHTTPFailure::timeout().what(), "timeout");
    EXPECT_EQ(devWatchErrnoName(100000), "errno 100000");
}

// Compares the request byte for byte, since the target must reach the server with its query string
// unchanged. `Connection: close` matters to the reading side, which takes the peer's close as the
// end of the answer. A POST has no body either and says so with a zero length.
TEST(DevWatchUnixHTTP, SendsTheFixedRequestAndReadsTheAnswer) {
    TemporaryFolder folder;
    UnixSocketStandIn engine(folder / "engine.sock", answering(200, "[]"));
    const auto response = unixHTTPRequest(engine.path().string(), "GET", "/containers/json?all=false", 2, 1 << 20);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "[]");
    EXPECT_EQ(response.headers.at("content-type"), "application/json");
    unixHTTPRequest(engine.path().string(), "POST", "/containers/x/stop?t=-1&signal=SIGTERM", 2, 1 << 20);
    const auto requests = engine.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "GET /containers/json?all=false HTTP/1.1\r\nHost: localhost\r\nAccept: application/json\r\n"
                           "Connection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(requests[1], "POST /containers/x/stop?t=-1&signal=SIGTERM HTTP/1.1\r\nHost: localhost\r\n"
                           "Accept: application/json\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

// The server is alive and would answer, so nothing but the check of the arguments can stop these
// requests. Only GET and POST pass, the target must start with a slash and hold no spaces, control
// characters or non-ASCII bytes, the timeout must be above 0 and at most 10 seconds, and the limit
// must be at least 1024. A line break in the target would otherwise add a header line of its own.
TEST(DevWatchUnixHTTP, RequestsOutsideTheShapeAreRefusedBeforeConnecting) {
    TemporaryFolder folder;
    UnixSocketStandIn engine(folder / "engine.sock", answering(200, "{}"));
    const std::string path = engine.path().string();
    struct Row {
        const char* name;
        std::string method;
        std::string target;
        double timeout;
        std::int64_t limit;
    };
    // Infinity and NaN need rows of their own. Every ordered comparison with NaN is false, so a
    // check that merely looks for values that are too small or too large would let it through.
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<Row> rows = {
        {"HEAD", "HEAD", "/version", 2, 1024},
        {"PUT", "PUT", "/version", 2, 1024},
        {"lower-case get", "get", "/version", 2, 1024},
        {"no leading slash", "GET", "version", 2, 1024},
        {"empty target", "GET", "", 2, 1024},
        {"space", "GET", "/a b", 2, 1024},
        {"tab", "GET", "/a\tb", 2, 1024},
        {"line break", "GET", "/a\r\nX: y", 2, 1024},
        {"DEL", "GET", "/a\x7f", 2, 1024},
        {"non-ASCII", "GET", "/caf\xc3\xa9", 2, 1024},
        {"timeout 0", "GET", "/version", 0, 1024},
        {"negative timeout", "GET", "/version", -1, 1024},
        {"infinite timeout", "GET", "/version", infinity, 1024},
        {"NaN timeout", "GET", "/version", std::nan(""), 1024},
        {"timeout 10.5", "GET", "/version", 10.5, 1024},
        {"limit 1023", "GET", "/version", 2, 1023},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto failure = failureOf([&] { unixHTTPRequest(path, row.method, row.target, row.timeout, row.limit); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), Case::invalidRequest);
    }
    EXPECT_TRUE(engine.requests().empty());
    // The bounds themselves are allowed.
    EXPECT_EQ(unixHTTPRequest(path, "GET", "/version", 10, 1024).status, 200);
    // The count of one also shows that the server does record what reaches it, which gives the
    // empty list above its meaning.
    EXPECT_EQ(engine.requests().size(), 1u);
}

// The link leads to a live server that belongs to the right user, so following it would succeed;
// it is refused for being a link. A missing file gives the same kind as a wrong one, not a system
// call failure.
TEST(DevWatchUnixHTTP, SocketFilesThatAreNotPlainlyOursAreRefused) {
    TemporaryFolder folder;
    UnixSocketStandIn engine(folder / "engine.sock", answering(200, "{}"));
    std::filesystem::create_symlink(engine.path(), folder / "link.sock");
    quillabode::testing::writeText(folder / "file.sock", "not a socket");
    for (const auto& name : {"link.sock", "file.sock", "missing.sock"}) {
        SCOPED_TRACE(name);
        const auto failure = failureOf([&] { unixHTTPRequest((folder / name).string(), "GET", "/version", 2, 1024); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), Case::unsafeSocket);
    }
    EXPECT_TRUE(engine.requests().empty());
}

TEST(DevWatchUnixHTTP, AnotherOwnersSocketIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "giving a socket file to another user needs root";
    TemporaryFolder folder;
    UnixSocketStandIn engine(folder / "engine.sock", answering(200, "{}"));
    // Ownership is the one thing changed here: the file is still a real socket with a live server
    // behind it. The test runs as root, so 65534 is a different user from the caller.
    ASSERT_EQ(::lchown(engine.path().c_str(), 65534, 65534), 0);
    const auto failure = failureOf([&] { unixHTTPRequest(engine.path().string(), "GET", "/version", 2, 1024); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Case::unsafeSocket);
    EXPECT_TRUE(engine.requests().empty());
}

// 103 bytes plus the terminator fill 104 exactly. Linux has room for 108, so the server can still
// bind the longer path and the refusal comes from the client's own bound, as invalidRequest and
// before any connection.
TEST(DevWatchUnixHTTP, PathsNeedRoomForTheTerminatorInOneHundredAndFourBytes) {
    TemporaryFolder folder;
    UnixSocketStandIn fits(pathOfLength(folder, 103), answering(200, "{}"));
    EXPECT_EQ(unixHTTPRequest(fits.path().string(), "GET", "/version", 2, 1024).status, 200);
    UnixSocketStandIn tooLong(pathOfLength(folder, 104), answering(200, "{}"));
    const auto failure = failureOf([&] { unixHTTPRequest(tooLong.path().string(), "GET", "/version", 2, 1024); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Case::invalidRequest);
    EXPECT_TRUE(tooLong.requests().empty());
}

// The owner of the file and the user behind the listener can differ, so the client has to check
// both. A forked child plays the stranger: it listens as another user, counts the bytes it
// receives and reports the count through the pipe. The client does connect, since the peer is
// known only then, but must give up before it writes.
TEST(DevWatchUnixHTTP, ListenerOfAnotherUserGetsNoByte) {
    if (::getuid() != 0) GTEST_SKIP() << "a listener of another user needs root";
    TemporaryFolder folder;
    const std::string path = (folder / "engine.sock").string();
    int toParent[2];
    ASSERT_EQ(::pipe2(toParent, O_CLOEXEC), 0);
    // Bound as root, so the file passes the owner check; listening as nobody, so the peer does not.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The child inherits the bound socket and calls `listen` itself. Linux records the credentials
    // shown to a connecting client at that call, so listening before the change of user would show
    // root as the peer.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long received = -1;
        // The order matters: groups and group id go first, because a process that has given up
        // root's user id may no longer change them.
        if (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
            ::setresuid(65534, 65534, 65534) == 0 && ::listen(listener, 4) == 0) {
            // Sent once `listen` has succeeded, so the parent does not connect to a socket that
            // would still refuse it.
            char ready = 'r';
            [[maybe_unused]] auto w = ::write(toParent[1], &ready, 1);
            const int connection = ::accept(listener, nullptr, nullptr);
            received = 0;
            char buffer[256];
            ssize_t count;
            // Counts until the client closes its end, when `recv` returns 0. The report below is
            // therefore written after the connection is over and covers every byte that arrived.
            while (connection >= 0 && (count = ::recv(connection, buffer, sizeof buffer, 0)) > 0)
                received += count;
        }
        [[maybe_unused]] auto w = ::write(toParent[1], &received, sizeof received);
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(listener);
    char ready = 0;
    ASSERT_EQ(::read(toParent[0], &ready, 1), 1) << "the child could not listen as nobody";
    const auto failure = failureOf([&] { unixHTTPRequest(path, "GET", "/version", 5, 1024); });
    long received = -1;
    // Blocks until the child has finished counting, so the total is final when it is compared with
    // 0.
    EXPECT_EQ(::read(toParent[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    ::close(toParent[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Case::unsafeSocket);
    EXPECT_EQ(received, 0) << "the request must not reach a stranger";
}

// Two ways to run into the deadline: a server that sends nothing, and one that answers in full but
// leaves the connection open. The second must not be reported as a success.
TEST(DevWatchUnixHTTP, SilentAndKeepAliveServersTimeOut) {
    TemporaryFolder folder;
    UnixSocketStandIn silent(folder / "silent.sock", [](const std::string&) {
        return UnixSocketStandIn::Reply{"", UnixSocketStandIn::Reply::Then::silent};
    });
    auto failure = failureOf([&] { unixHTTPRequest(silent.path().string(), "GET", "/version", 0.3, 1024); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Case::timeout);

    // A complete answer is not the end: the end is the peer's close, which this one never does.
    UnixSocketStandIn keepAlive(folder / "alive.sock", [](const std::string&) {
        auto reply = UnixSocketStandIn::http(200, "{}");
        reply.then = UnixSocketStandIn::Reply::Then::keepOpen;
        return reply;
    });
    failure = failureOf([&] { unixHTTPRequest(keepAlive.path().string(), "GET", "/version", 0.3, 1024); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Case::timeout);
}

TEST(DevWatchUnixHTTP, FullBacklogWaitsForTheDeadline) {
    TemporaryFolder folder;
    UnixSocketStandIn engine(folder / "engine.sock", answering(200, "{}"), 0);
    // Must come before the first connect; otherwise the server could take that connection off the
    // queue and make room again.
    engine.pauseAccepting();
    // A backlog of 0 holds one connection; the next connect finds it full.
    const int first = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, engine.path().c_str());
    ASSERT_EQ(::connect(first, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int second = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Proves that the queue is full before the client is tried. On a Unix socket a non-blocking
    // connect then fails with EAGAIN, and the client must keep trying until its deadline instead
    // of reporting that errno as a system call failure.
    ASSERT_NE(::connect(second, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(errno, EAGAIN);
    ::close(second);
    const auto failure = failureOf([&] { unixHTTPRequest(engine.path().string(), "GET", "/version", 0.3, 1024); });
    ::close(first);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Case::timeout);
}

TEST(DevWatchUnixHTTP, ResponseOfExactlyTheLimitIsReadAndOneMoreByteIsTooLarge) {
    TemporaryFolder folder;
    const std::size_t limit = 20000; // more than one receive buffer
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 00000\r\n\r\n";
    // Builds a response of exactly `total` bytes. The length field is always five digits wide, so
    // filling it in does not change the 42-byte head: a total of 20000 leaves 19958 bytes of body.
    // The responders below refer to this lambda, so it must be declared before the servers and
    // outlive them.
    const auto sized = [&](std::size_t total) {
        const std::size_t body = total - head.size();
        char length[6];
        std::snprintf(length, sizeof length, "%05zu", body);
        std::string bytes = head;
        bytes.replace(bytes.find("00000"), 5, length);
        return bytes + std::string(body, 'x');
    };
    UnixSocketStandIn exact(folder / "exact.sock",
                            [&](const std::string&) { return UnixSocketStandIn::Reply{sized(limit)}; });
    EXPECT_EQ(unixHTTPRequest(exact.path().string(), "GET", "/version", 5, limit).body.size(), limit - head.size());
    UnixSocketStandIn over(folder / "over.sock",
                           [&](const std::string&) { return UnixSocketStandIn::Reply{sized(limit + 1)}; });
    const auto failure = failureOf([&] { unixHTTPRequest(over.path().string(), "GET", "/version", 5, limit); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Case::tooLarge);
}

TEST(DevWatchUnixHTTP, TransportFailuresAreNamed) {
    TemporaryFolder folder;
    // A socket file with nobody listening any more.
    const std::string path = (folder / "dead.sock").string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // Binding creates the file, and closing the descriptor does not remove it. What remains passes
    // the checks on the file and fails at the connect, so the error is a system call failure with
    // its errno and not unsafeSocket.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    auto failure = failureOf([&] { unixHTTPRequest(path, "GET", "/version", 2, 1024); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Case::syscall);
    EXPECT_EQ(failure->error(), ECONNREFUSED);

    // A peer that closes without a word.
    UnixSocketStandIn mute(folder / "mute.sock", [](const std::string&) { return UnixSocketStandIn::Reply{""}; });
    failure = failureOf([&] { unixHTTPRequest(mute.path().string(), "GET", "/version", 2, 1024); });
    ASSERT_TRUE(failure);
    // The connection itself worked, so an empty answer is judged by the parser like any other
    // bytes without a complete head.
    EXPECT_EQ(failure->kind(), Case::malformed);
}
