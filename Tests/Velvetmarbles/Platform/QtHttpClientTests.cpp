/*
 * Checks two HttpClient implementations against one set of expectations: QtHttpClient in the test
 * process and HelperHttpClient through a separate program. The HttpClients fixture picks one by
 * its string parameter, and the tests outside that fixture cover what can go wrong with the helper
 * program itself. HostileServer writes raw heads and bodies, so a test can break off, stretch or
 * compress an answer at will. It lives on the test's thread and makes progress while the event
 * loop turns, which sendAndWait does until the completion arrives. The compression functions build
 * bodies for the decoding and size cap tests.
 */
#include "Platform/HelperHttpClient.hpp"
#include "Platform/QtHttpClient.hpp"

#include "LoopbackHttpServer.hpp"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

using namespace quillabode;
using quillabode::testing::LoopbackHttpServer;

namespace {

// Turns the asynchronous send into a blocking call by running the event loop until the completion
// has stored its response. The result is empty if no completion came, so callers assert on it
// before they read it.
std::optional<HttpResponse> sendAndWait(HttpClient& client, HttpRequest request) {
    std::optional<HttpResponse> response;
    int calls = 0;
    client.send(std::move(request), [&](HttpResponse r) {
        response = std::move(r);
        ++calls;
    });
    // qWaitFor handles events while it polls, which lets a server on this same thread answer. Its
    // 60 seconds exceed the longest timeout or deadline set in these tests, 30 seconds, so the
    // client's own limit should show first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 60000));
    // Two completions handled in the same turn of the loop would give 2 here, so this checks for
    // exactly one completion and not merely for some.
    EXPECT_EQ(calls, 1);
    return response;
}

// The deadline, the body cap and the choice to follow redirects stay at HttpRequest's defaults; a
// test that needs other values sets them itself.
HttpRequest post(const LoopbackHttpServer& server, double timeout = 5) {
    HttpRequest request;
    request.method = "POST";
    request.url = (server.baseURL() + "/api/feedback").toStdString();
    request.headers = {{"content-type", "application/json"}};
    request.body = R"({"text":"hi"})";
    request.timeout = timeout;
    return request;
}

/// A gzip stream of the bytes, made from zlib's stream by swapping its frame for gzip's.
QByteArray gzip(const QByteArray& data) {
    const QByteArray zlib = qCompress(data, 9);
    // qCompress puts the length before the zlib stream: 4 bytes, then a 2-byte header; 4 bytes of Adler-32 end it.
    const QByteArray deflate = zlib.mid(6, zlib.size() - 10);
    // Lookup table for the CRC-32 that gzip's trailer requires; zlib's own frame carries an
    // Adler-32 instead, which cannot be reused. An entry is the result of shifting its index
    // through eight steps of the reflected polynomial.
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    // CRC-32 starts from all ones and is inverted at the end; without either step a decoder would
    // reject the trailer.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFu;
    // The gzip trailer stores its numbers lowest byte first, whatever the machine's own order:
    // 0x01020304 becomes 04 03 02 01.
    const auto little = [](std::uint32_t value) {
        QByteArray bytes;
        for (int i = 0; i < 4; ++i)
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
        return bytes;
    };
    // The length 10 is explicit because the header contains zero bytes, at the first of which a
    // plain C string would end. The trailer is the CRC followed by the uncompressed size modulo
    // 2^32.
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + deflate + little(crc) +
           little(static_cast<std::uint32_t>(data.size()));
}

/// A deflate stream of the bytes, with zlib's frame or bare.
QByteArray deflated(const QByteArray& data, bool framed) {
    // After the length qCompress puts first: a 2-byte header, the data, 4 bytes of Adler-32.
    const QByteArray zlib = qCompress(data, 9).mid(4);
    // The 6 is the 2 header bytes skipped at the front plus the 4 checksum bytes dropped at the
    // end.
    return framed ? zlib : zlib.mid(2, zlib.size() - 6);
}

/// Letters that compress only about two to one, so that no bomb check stands in for the cap.
QByteArray letters(qsizetype size) {
    QByteArray text(size, 'a');
    // A fixed seed gives the same text in each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (char& letter : text) {
        state = state * 1103515245u + 12345u;
        // Takes the letter from the upper bits, since the low bits of a generator that wraps at
        // 2^32 repeat after short periods and would compress far better.
        letter = static_cast<char>('a' + (state >> 16) % 26);
    }
    return text;
}

/// A gzip stream of zeros that never ends: a megabyte at a time, each flushed so that it can be inflated at once.
/// A kilobyte or so of it inflates to a megabyte.
class EndlessZeros {
public:
    // Window bits of 15 ask for the largest window, and the added 16 makes zlib write a gzip frame
    // instead of its own.
    EndlessZeros() { deflateInit2(&stream_, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY); }
    ~EndlessZeros() { deflateEnd(&stream_); }
    EndlessZeros(const EndlessZeros&) = delete;
    EndlessZeros& operator=(const EndlessZeros&) = delete;

    static constexpr qint64 megabyte = 1024 * 1024;

    /// The next megabyte, compressed.
    QByteArray next() {
        // Static, so the megabyte of input is allocated once and shared by all calls.
        static const QByteArray zeros(megabyte, '\0');
        QByteArray out(64 * 1024, Qt::Uninitialized);
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream_.avail_in = static_cast<uInt>(zeros.size());
        qsizetype used = 0;
        // Repeats while deflate fills the whole output space, because then more output may be
        // pending. Leaving earlier would hold back part of this megabyte until the next call.
        do {
            if (used == out.size()) out.resize(out.size() * 2);
            // Worked out anew in each round, since the resize above may have moved the buffer.
            // Output continues after the bytes already used.
            stream_.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            stream_.avail_out = static_cast<uInt>(out.size() - used);
            // A sync flush pushes out everything taken in so far and ends on a byte boundary, but
            // leaves the stream open. Z_FINISH is not passed, so no trailer is written and the
            // decoder keeps expecting more.
            deflate(&stream_, Z_SYNC_FLUSH);
            used = out.size() - stream_.avail_out;
        } while (stream_.avail_out == 0);
        out.truncate(used);
        return out;
    }

private:
    z_stream stream_{};
};

/// A server on 127.0.0.1 that answers every request with a head and then a body of its own making: all at once,
/// cut short, endless, endless zeros compressed, or a byte at a time. Each way is bounded, so it ends by itself.
class HostileServer {
public:
    // Chooses what start() does once the head is written. The body given to the constructor is
    // used by whole alone; the other ways generate their own.
    enum class Body { whole, endlessChunks, endlessZeros, drip };

    HostileServer(QByteArray head, QByteArray body, Body way = Body::whole)
        : head_(std::move(head)), body_(std::move(body)), way_(way) {
        // Port 0 lets the system pick a free port, which url() then reads back, so tests running
        // side by side do not collide.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                accept(socket);
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/x").arg(server_.serverPort()); }
    // Counts what was handed to the socket, not what the client received. The unit depends on the
    // way: endlessChunks leaves out the chunk framing, and endlessZeros counts megabytes before
    // compression, not bytes on the wire.
    qint64 sent() const { return sent_; }

private:
    void accept(QTcpSocket* socket) {
        socket->setParent(&server_);
        // Shared pointers, because the lambda below keeps its captures constant between calls
        // while these two must change from one readyRead to the next.
        auto request = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, answered] {
            request->append(socket->readAll());
            // A request can arrive in pieces, so the answer waits for the blank line that ends its
            // head. After that, further bytes such as a late request body are read and ignored,
            // and the connection gets one answer.
            if (*answered || !request->contains("\r\n\r\n")) return;
            *answered = true;
            socket->write(head_);
            start(socket);
        });
    }

    void start(QTcpSocket* socket) {
        switch (way_) {
        case Body::whole:
            socket->write(body_);
            sent_ += body_.size();
            // Closes after the queued bytes have been written. With a head that promises more than
            // the body holds, this is what cuts the transfer short.
            socket->disconnectFromHost();
            return;
        case Body::endlessChunks: {
            // 64 KiB chunks for as long as the client reads, up to 4 GiB.
            const QByteArray chunk = QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
            const auto more = [this, socket, chunk] {
                // Keeps about 1 MiB queued and then stops; bytesWritten calls this again once the
                // client has read some. Without the limit the loop would queue the full 4 GiB in
                // memory at once.
                while (socket->bytesToWrite() < 1024 * 1024 && sent_ < 4LL * 1024 * 1024 * 1024) {
                    socket->write(chunk);
                    sent_ += 64 * 1024;
                }
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            return;
        }
        case Body::endlessZeros: {
            // Chunks of a megabyte of zeros each, as gzip: 32 at once, then more as the client reads, up to
            // 64 GiB. What comes at once inflates well past a client's cap before the client has read any.
            auto zeros = std::make_shared<EndlessZeros>();
            // Shared, because all chunks on a connection must continue one gzip stream. The
            // connected lambda below holds a copy and so keeps the compressor alive after start()
            // returns.
            const auto send = [this, socket, zeros] {
                const QByteArray compressed = zeros->next();
                // Chunked encoding needs the size of the compressed bytes in hexadecimal, not the
                // megabyte they inflate to.
                socket->write(QByteArray::number(compressed.size(), 16) + "\r\n" + compressed + "\r\n");
                sent_ += EndlessZeros::megabyte;
            };
            // sent_ grows by a megabyte per call, so on the first connection this sends 32 chunks:
            // roughly 32 KiB on the wire that inflate to 32 MiB.
            while (sent_ < 32 * EndlessZeros::megabyte)
                send();
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, send] {
                // The limit is small because a chunk is about a kilobyte: 2 KiB in the queue
                // already stands for some two megabytes once inflated.
                while (socket->bytesToWrite() < 2 * 1024 && sent_ < 64LL * 1024 * 1024 * 1024)
                    send();
            });
            return;
        }
        case Body::drip: {
            // A byte every half second, for at most five minutes.
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
                // 600 bytes at one per 500 ms make the 300 seconds. The timer belongs to the
                // socket and goes with it if the client leaves first.
                if (sent_ >= 600) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write("x");
                ++sent_;
            });
            timer->start(500);
            return;
        }
        }
    }

    QTcpServer server_;
    QByteArray head_;
    QByteArray body_;
    Body way_;
    qint64 sent_ = 0;
};

/// The warnings Qt gives while it lives, in this process.
class QtWarnings {
public:
    // The handler is installed before captured is set, so a message in between finds a null
    // pointer, which record() checks for.
    QtWarnings() : previous_(qInstallMessageHandler(record)) { captured = &texts_; }
    ~QtWarnings() {
        // Puts the former handler back before the pointer is cleared and texts_ goes away, so
        // later messages no longer come here.
        qInstallMessageHandler(previous_);
        captured = nullptr;
    }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    bool any(const std::string& part) const {
        return std::any_of(texts_.begin(), texts_.end(),
                           [&](const std::string& text) { return text.find(part) != std::string::npos; });
    }

private:
    // Qt takes a plain function as its handler, so this is static and reaches the list through
    // captured. Messages are not passed on to the former handler, and those of other types are
    // dropped while an instance lives.
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg && captured != nullptr) captured->push_back(message.toStdString());
    }

    // One pointer for the whole process, so instances must not overlap: the inner one's destructor
    // would clear it for the outer one too.
    static inline std::vector<std::string>* captured = nullptr;
    std::vector<std::string> texts_;
    QtMessageHandler previous_;
};

/// Every behaviour holds for the client in the application's process and for the one that sends through the
/// network helper.
class HttpClients : public ::testing::TestWithParam<std::string> {
protected:
    // Any parameter other than "helper" gives the in-process client, so a misspelt value in the
    // suite's list would quietly test that one twice.
    std::unique_ptr<HttpClient> makeClient() const {
        if (GetParam() == "helper") return std::make_unique<HelperHttpClient>(QUILLABODE_HTTP_HELPER);
        return std::make_unique<QtHttpClient>();
    }
};

} // namespace

TEST_P(HttpClients, SendsTheRequestAndReturnsStatusAndBody) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.answer(200, R"({"ok":true})");
    const auto client = makeClient();

    const auto response = sendAndWait(*client, post(server));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"ok":true})");
    EXPECT_EQ(response->failure, HttpResponse::Failure::none);

    ASSERT_EQ(server.received().size(), 1u);
    const auto& received = server.received().front();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path, "/api/feedback");
    EXPECT_EQ(received.headers.value("content-type"), "application/json");
    EXPECT_EQ(received.body, R"({"text":"hi"})");
    // A fresh client has been given no cookies, so it must not send a cookie header at all.
    EXPECT_FALSE(received.headers.contains("cookie"));
}

// A 500 is a complete exchange, so failure stays none. Callers must look at the status to tell it
// from a success.
TEST_P(HttpClients, AServerErrorKeepsItsStatusAndBody) {
    LoopbackHttpServer server;
    server.answer(500, R"({"error":"Broken"})");
    const auto client = makeClient();
    const auto response = sendAndWait(*client, post(server));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(response->body, R"({"error":"Broken"})");
    EXPECT_EQ(response->failure, HttpResponse::Failure::none);
}

// post() does not ask for redirects to be followed. The single recorded request shows that
// /elsewhere was not fetched.
TEST_P(HttpClients, RedirectsAreReportedUnlessAskedToBeFollowed) {
    LoopbackHttpServer server;
    server.answer(302, "", {{"Location", "/elsewhere"}});
    const auto client = makeClient();
    const auto response = sendAndWait(*client, post(server));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_P(HttpClients, ASilentServerTimesOut) {
    LoopbackHttpServer server;
    server.answerNothing();
    const auto client = makeClient();
    const auto response = sendAndWait(*client, post(server, 0.2));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->failure, HttpResponse::Failure::timedOut);
    // The request did arrive, so the time ran out while waiting for the answer and not while
    // connecting.
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_P(HttpClients, NoServerIsAConnectionFailure) {
    QString url;
    {
        // The server lives just long enough to be given a port. Once the block ends nothing
        // listens there, and connecting to it is refused.
        LoopbackHttpServer closed;
        url = closed.baseURL();
    }
    const auto client = makeClient();
    HttpRequest request;
    request.url = (url + "/x").toStdString();
    request.timeout = 5;
    const auto response = sendAndWait(*client, request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->failure, HttpResponse::Failure::connection);
    EXPECT_FALSE(response->errorDescription.empty());
}

// Both requests go through the same client: the first answer sets a cookie, and the second request
// must still go out without it.
TEST_P(HttpClients, RequestsDoNotShareCookies) {
    LoopbackHttpServer server;
    server.answer(200, "", {{"Set-Cookie", "session=abc"}});
    const auto client = makeClient();
    sendAndWait(*client, post(server));
    sendAndWait(*client, post(server));
    ASSERT_EQ(server.received().size(), 2u);
    EXPECT_FALSE(server.received()[1].headers.contains("cookie"));
}

TEST_P(HttpClients, ABodyPastTheCapIsCutOffAndMarked) {
    LoopbackHttpServer server;
    const auto client = makeClient();
    struct Case {
        int size;
        bool tooLarge;
    };
    // The sizes straddle the cap of 1000: a body of exactly 1000 is whole and unmarked, while 1001
    // is the smallest that counts as too large.
    for (const Case c : {Case{1000, false}, Case{1001, true}, Case{200000, true}}) {
        server.answer(200, QByteArray(c.size, 'x'));
        HttpRequest request;
        request.url = (server.baseURL() + "/body").toStdString();
        request.maxBodyBytes = 1000;
        request.timeout = 10;
        const auto response = sendAndWait(*client, request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->tooLarge, c.tooLarge) << c.size;
        EXPECT_EQ(response->status, 200) << c.size;
        EXPECT_EQ(response->failure, HttpResponse::Failure::none) << c.size;
        // One byte past the cap may be kept, since that byte is what proves the body was longer.
        EXPECT_LE(response->body.size(), 1001u) << c.size;
        if (!c.tooLarge) {
            EXPECT_EQ(response->body.size(), 1000u);
        }
    }
}

TEST_P(HttpClients, AnEndlessChunkedBodyStopsAtTheCap) {
    HostileServer server("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", {},
                         HostileServer::Body::endlessChunks);
    const auto client = makeClient();
    HttpRequest request;
    request.url = server.url().toStdString();
    request.maxBodyBytes = 1024 * 1024;
    request.timeout = 30;
    const auto response = sendAndWait(*client, request);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->tooLarge);
    // The cap is 1048576, so exactly 1048577 bytes come back, however much more had already
    // arrived.
    EXPECT_EQ(response->body.size(), request.maxBodyBytes + 1);
    // What was in flight when it stopped, no more.
    EXPECT_LT(server.sent(), 64 * 1024 * 1024);
}

TEST_P(HttpClients, ACompressedBodyIsCappedAsDecoded) {
    // The cap counts the body as inflated, not as sent.
    const QByteArray text = letters(4 * 1024 * 1024);
    HostileServer server("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n", gzip(text));
    const auto client = makeClient();
    HttpRequest request;
    request.url = server.url().toStdString();
    request.maxBodyBytes = 100000;
    request.timeout = 30;
    const auto response = sendAndWait(*client, request);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->tooLarge);
    EXPECT_EQ(response->body.size(), request.maxBodyBytes + 1);
    // The kept part must be the true beginning of the text, here its first 100001 bytes, so
    // cutting off must not lose or reorder decoded data.
    EXPECT_EQ(response->body, text.left(response->body.size()).toStdString());
}

TEST_P(HttpClients, AnEndlessCompressedBodyStopsAtTheCapAsDecoded) {
    // Every kilobyte sent inflates to a megabyte: the cap on the inflated body ends it, not a failure to
    // inflate or the deadline.
    HostileServer server("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", {},
                         HostileServer::Body::endlessZeros);
    const auto client = makeClient();
    HttpRequest request;
    request.url = server.url().toStdString();
    request.maxBodyBytes = 1024 * 1024;
    request.timeout = 20;
    request.deadline = 30;
    // Sees this process alone: with the helper client, warnings printed inside the helper program
    // do not reach it.
    const QtWarnings warnings;
    QElapsedTimer clock;
    clock.start();
    const auto response = sendAndWait(*client, request);
    ASSERT_TRUE(response);
    // The transfer ended once, without Qt's words about a reply that failed twice.
    EXPECT_FALSE(warnings.any("QNetworkReply"));
    EXPECT_TRUE(response->tooLarge) << response->errorDescription;
    EXPECT_EQ(response->failure, HttpResponse::Failure::none) << response->errorDescription;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body.size(), request.maxBodyBytes + 1);
    // No character other than a zero byte is found, so the kept body is purely inflated data with
    // no compressed bytes mixed in.
    EXPECT_EQ(response->body.find_first_not_of('\0'), std::string::npos);
    // Stopped as soon as the cap was passed: nothing waited for the deadline.
    EXPECT_LT(clock.elapsed(), 15000);
}

// Servers differ in what they send as "deflate": the standard means zlib's frame, but some send
// the bare stream. One client reads both in turn, so it cannot settle on the form it met first.
TEST_P(HttpClients, ADeflatedBodyIsReadWithZlibsFrameOrBare) {
    const QByteArray text = letters(200000);
    const auto client = makeClient();
    for (const bool framed : {true, false}) {
        SCOPED_TRACE(framed ? "zlib's frame" : "bare");
        HostileServer server("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nConnection: close\r\n\r\n",
                             deflated(text, framed));
        HttpRequest request;
        request.url = server.url().toStdString();
        request.maxBodyBytes = 1024 * 1024;
        request.timeout = 30;
        const auto response = sendAndWait(*client, request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->failure, HttpResponse::Failure::none) << response->errorDescription;
        EXPECT_EQ(response->status, 200);
        EXPECT_FALSE(response->tooLarge);
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not 200000
        // letters.
        EXPECT_TRUE(response->body == text.toStdString()) << response->body.size() << " bytes of " << text.size();
    }
}

TEST_P(HttpClients, ATransferThatBreaksOffIsAFailure) {
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray body;
    };
    const QByteArray gzipped = "Content-Encoding: gzip\r\nConnection: close\r\n\r\n";
    // The first two promise more than they send: 1000 bytes against 500, and a chunk of
    // hexadecimal 400, that is 1024 bytes, against 600. The bomb is well-formed gzip, but 64 MiB
    // of zeros shrink about a thousandfold, and it is expected to fail like the broken ones.
    const Case cases[] = {
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", QByteArray(500, 'x')},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "400\r\n" + QByteArray(600, 'x')},
        {"not gzip", "HTTP/1.1 200 OK\r\n" + gzipped,
         QByteArray("\x1f\x8b\x08\x00garbage that inflates to nothing", 36)},
        {"gzip bomb", "HTTP/1.1 200 OK\r\n" + gzipped, gzip(QByteArray(64 * 1024 * 1024, '\0'))},
        {"an error page cut short", "HTTP/1.1 500 Oops\r\nContent-Length: 1000\r\n\r\n", QByteArray(500, 'x')},
    };
    const auto client = makeClient();
    for (const auto& c : cases) {
        HostileServer server(c.head, c.body);
        HttpRequest request;
        request.url = server.url().toStdString();
        request.timeout = 30;
        const auto response = sendAndWait(*client, request);
        ASSERT_TRUE(response) << c.name;
        // The status is 0 although a head with 200 or 500 did arrive: a partial answer is not
        // reported as an answer, and its partial body is dropped.
        EXPECT_EQ(response->status, 0) << c.name;
        EXPECT_EQ(response->failure, HttpResponse::Failure::connection) << c.name;
        EXPECT_FALSE(response->errorDescription.empty()) << c.name;
        EXPECT_TRUE(response->body.empty()) << c.name;
    }
}

TEST_P(HttpClients, AHeaderWithALineBreakIsRefusedUnsent) {
    LoopbackHttpServer server;
    server.answer(200, "{}");
    const auto client = makeClient();
    // Covers both characters together and each alone in a value, and a break in the name. A break
    // that got through would let the rest of the value pass as a header of its own.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"x-note", "a\r\nx-injected: 1"}, {"x-note", "a\nb"}, {"x-note", "a\rb"}, {"x-no\r\nte", "a"}}) {
        HttpRequest request = post(server);
        request.headers.emplace_back(name, value);
        const auto response = sendAndWait(*client, request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 0);
        EXPECT_EQ(response->failure, HttpResponse::Failure::connection);
        EXPECT_NE(response->errorDescription.find("line break"), std::string::npos) << response->errorDescription;
    }
    // A clean request afterwards still goes, so nothing above reached the server.
    EXPECT_EQ(sendAndWait(*client, post(server))->status, 200);
    EXPECT_EQ(server.received().size(), 1u);
}

// The names are mapped because GoogleTest allows no hyphen in a test name, which rules out using
// "in-process" directly.
INSTANTIATE_TEST_SUITE_P(InProcessAndHelper, HttpClients, ::testing::Values("in-process", "helper"),
                         [](const auto& param) { return param.param == "helper" ? "Helper" : "InProcess"; });

TEST(HelperHttpClient, AHelperThatCannotAnswerIsAConnectionFailure) {
    struct Case {
        const char* helper;
        const char* says;
    };
    // Missing, failing, and ending well without an answer.
    for (const Case c : {Case{"/nonexistent/quillabode-http", "did not start"}, Case{"/bin/false", "status 1"},
                         Case{"/bin/true", "not readable"}}) {
        HelperHttpClient client(c.helper);
        HttpRequest request;
        // Nothing contacts this address, since none of the three programs sends a request.
        request.url = "http://127.0.0.1:9/x";
        const auto response = sendAndWait(client, request);
        ASSERT_TRUE(response) << c.helper;
        EXPECT_EQ(response->status, 0) << c.helper;
        EXPECT_EQ(response->failure, HttpResponse::Failure::connection) << c.helper;
        EXPECT_NE(response->errorDescription.find(c.says), std::string::npos) << response->errorDescription;
    }
}

TEST(HelperHttpClient, AClientDestroyedMidRequestStopsItsHelperWithoutACompletion) {
    LoopbackHttpServer server;
    server.answerNothing();
    int completions = 0;
    {
        HelperHttpClient client(QUILLABODE_HTTP_HELPER);
        HttpRequest request;
        request.url = (server.baseURL() + "/slow").toStdString();
        request.timeout = 30;
        client.send(request, [&](HttpResponse) { ++completions; });
        // Waits until the request has reached the server, so the helper is certainly in the middle
        // of it when the block ends and the client is destroyed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received().empty(); }, 30000));
    }
    // Turns the event loop a little longer, so that a completion still queued would run and be
    // counted.
    QTest::qWait(100);
    EXPECT_EQ(completions, 0);
}

TEST_P(HttpClients, ADrippingServerIsStoppedAtTheWholeDeadline) {
    // A byte every half second never lets the transfer time out; the whole request's deadline ends it.
    HostileServer drip("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", {}, HostileServer::Body::drip);
    const auto client = makeClient();
    HttpRequest request;
    request.url = drip.url().toStdString();
    // The bytes come twice as often as this timeout needs, so the 2-second deadline is left to end
    // the request.
    request.timeout = 1;
    request.deadline = 2;
    QElapsedTimer clock;
    clock.start();
    const auto response = sendAndWait(*client, request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->failure, HttpResponse::Failure::timedOut);
    // The drip kept it going past its time-out.
    EXPECT_GT(clock.elapsed(), static_cast<qint64>(request.timeout * 1000));
}

TEST(HelperHttpClient, AHelperThatHangsIsStopped) {
    // A helper that never answers: only the application can end it.
    const auto folder = std::filesystem::temp_directory_path() / ("quillabode-hang-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto hanging = folder / "quillabode-http";
    // The temporary stream closes at the end of the statement, so the script is complete before it
    // is run. exec replaces the shell with sleep, so stopping the started process leaves no child
    // behind.
    std::ofstream(hanging) << "#!/bin/sh\nexec sleep 600\n";
    std::filesystem::permissions(hanging, std::filesystem::perms::owner_all);
    HelperHttpClient client(hanging);
    HttpRequest request;
    request.url = "http://127.0.0.1:9/x";
    request.timeout = 0.2;
    request.deadline = 0.2;
    const auto response = sendAndWait(client, request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->failure, HttpResponse::Failure::timedOut);
    EXPECT_NE(response->errorDescription.find("ran past"), std::string::npos) << response->errorDescription;
    // The response may come before the process is gone, so this waits until the client has dropped
    // its QProcess; the folder is removed after that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.findChildren<QProcess*>().isEmpty(); }, 30000));
    std::filesystem::remove_all(folder);
}

TEST(HelperHttpClient, FindsTheHelperBesideTheProgramOrInLibexec) {
    const auto root = std::filesystem::temp_directory_path() / ("quillabode-helper-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, since a stale helper
    // would spoil the first check below.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "bin");
    EXPECT_FALSE(HelperHttpClient::standardHelper(root / "bin" / "quillabode"));
    std::filesystem::create_directories(root / "libexec" / "quillabode");
    // An empty file without execute permission is enough: the lookup goes by the file's presence.
    std::ofstream(root / "libexec" / "quillabode" / "quillabode-http") << "";
    EXPECT_EQ(HelperHttpClient::standardHelper(root / "bin" / "quillabode"),
              root / "libexec" / "quillabode" / "quillabode-http");
    std::ofstream(root / "bin" / "quillabode-http") << "";
    // Both places now hold a helper, and the one beside the program wins.
    EXPECT_EQ(HelperHttpClient::standardHelper(root / "bin" / "quillabode"), root / "bin" / "quillabode-http");
    std::filesystem::remove_all(root);
}
