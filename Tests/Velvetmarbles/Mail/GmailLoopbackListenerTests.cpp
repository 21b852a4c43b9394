#include "Intern/InternError.hpp"
#include "Mail/GmailLoopbackListener.hpp"
#include "ManualScheduler.hpp"

#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace quillabode;

namespace {

// Records one completion callback. The callback writes through this, so an Outcome must stay in
// place until the listener has called it or dropped it.
struct Outcome {
    bool called = false;
    std::optional<std::string> value;
    std::exception_ptr failure;
    InternDone<std::string> done() {
        return [this](std::optional<std::string> v, std::exception_ptr f) { called = true, value = v, failure = f; };
    }
    // Rethrowing is the way to look inside an exception_ptr. No call yet, a success, another kind
    // and a foreign exception type all give false.
    bool failedWith(InternError::Case kind) const {
        if (!called || !failure) return false;
        try {
            std::rethrow_exception(failure);
        } catch (const InternError& error) {
            return error.kind() == kind;
        } catch (...) {
        }
        return false;
    }
};

class GmailLoopbackListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener.start(started.done());
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.called; }, 60000));
        ASSERT_TRUE(started.value);
        // Kept separately because listener.port() drops to 0 when a run ends, and some tests then
        // try the old number to see that it is closed.
        port = listener.port();
    }
    void TearDown() override { listener.stop(); }

    std::unique_ptr<QTcpSocket> connectTo(int toPort = 0) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(toPort ? toPort : port));
        EXPECT_TRUE(socket->waitForConnected(10000));
        return socket;
    }
    /// Everything the listener sends before it closes the connection.
    QByteArray exchange(const QByteArray& request) {
        auto socket = connectTo();
        socket->write(request);
        return readAll(*socket);
    }
    // The listener closes the connection after answering, so the close marks the end of the
    // answer. If it stays open, the wait gives up after 10 seconds and returns what has arrived.
    static QByteArray readAll(QTcpSocket& socket) {
        QByteArray answer;
        (void)QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        return answer + socket.readAll();
    }
    QByteArray get(const std::string& target) {
        return exchange(QByteArray::fromStdString("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }

    quillabode::testing::ManualScheduler scheduler;
    GmailLoopbackListener listener{scheduler};
    Outcome started;
    int port = 0;
};

// Compared byte for byte, so each Content-Length must match its body: 29 for this text and 16 for
// "Unknown request."
const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 29\r\nConnection: close\r\n\r\n"
                      "You can return to Quillabode.";
const QByteArray unknown = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 16\r\n"
                           "Connection: close\r\n\r\nUnknown request.";

TEST_F(GmailLoopbackListenerTest, TheFirstCallbackIsKept) {
    EXPECT_EQ(*started.value, "http://127.0.0.1:" + std::to_string(port) + "/oauth/callback");
    Outcome first;
    listener.receive(first.done());
    Outcome second;
    // Only one receiver may wait. The second fails at once and the first keeps its place.
    listener.receive(second.done());
    EXPECT_TRUE(second.failedWith(InternError::Case::transport));

    EXPECT_EQ(get("/favicon.ico"), unknown);
    // A request for another path is answered but does not end the wait.
    EXPECT_FALSE(first.called);
    EXPECT_EQ(get("/oauth/callback?code=one&state=s"), ok);
    ASSERT_TRUE(first.called);
    EXPECT_EQ(*first.value, *started.value + "?code=one&state=s");
    // A repeated callback gets the same page, but its code=two is dropped: the receiver registered
    // below still gets the first URL.
    EXPECT_EQ(get("/oauth/callback?code=two&state=s"), ok);
    EXPECT_EQ(get("/favicon.ico"), unknown);

    Outcome later;
    listener.receive(later.done());
    // Checked without running the event loop, so a kept callback has to be delivered inside
    // receive() itself.
    EXPECT_EQ(later.value, first.value);
    EXPECT_EQ(listener.openConnections(), 0u);
}

TEST_F(GmailLoopbackListenerTest, ARequestInPieces) {
    Outcome received;
    listener.receive(received.done());
    auto socket = connectTo();
    // The cuts fall inside the path and inside the closing blank line. The check before each piece
    // shows that nothing is delivered until the last "\n" completes the request.
    for (const char* piece : {"GET /oauth/call", "back?code=c HTTP/1.1\r\n", "Host: x\r\n", "\r", "\n"}) {
        EXPECT_FALSE(received.called);
        socket->write(piece);
        socket->flush();
        // Gives the listener time to read each piece by itself; sent back to back, they could
        // arrive as one.
        QTest::qWait(20);
    }
    EXPECT_EQ(readAll(*socket), ok);
    EXPECT_TRUE(received.called);
}

TEST_F(GmailLoopbackListenerTest, AnOverlongRequestIsClosedUnanswered) {
    // The limit counts the whole request, ended or not: 8193 bytes without an end and 8189 + 4
    // with one are both refused. The get() below comes to 8152 bytes with its request line and
    // Host header, and passes.
    EXPECT_EQ(exchange(QByteArray(8193, 'a')), QByteArray());
    EXPECT_EQ(exchange(QByteArray(8189, 'a') + "\r\n\r\n"), QByteArray());
    EXPECT_EQ(get("/oauth/callback?x=" + std::string(8100, 'y')), ok);
    EXPECT_EQ(listener.openConnections(), 0u);
}

TEST_F(GmailLoopbackListenerTest, DeadConnectionsDoNotBlockTheCallback) {
    // Connections the peer gives up on free their slot at once.
    for (int round = 0; round < 3; ++round) {
        // Three rounds of 16 make 48 connections, so slots that were not given back would run out
        // in the second round.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 16; ++i)
            idle.push_back(connectTo());
        // The system can complete a connection before the listener has accepted it, so the test
        // waits for the listener's own count.
        ASSERT_TRUE(QTest::qWaitFor([&] { return listener.openConnections() == 16; }, 60000));
        // A seventeenth is closed at once.
        auto extra = connectTo();
        EXPECT_EQ(readAll(*extra), QByteArray());
        for (auto& socket : idle)
            socket->disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return listener.openConnections() == 0; }, 60000));
    }
    // Idle ones are closed after a while.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 16; ++i)
        idle.push_back(connectTo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.openConnections() == 16; }, 60000));
    scheduler.advance(GmailLoopbackListener::requestDeadline);
    // No wait here: the connections must be gone as soon as the scheduler has run their deadline.
    // The callback below then shows that the listener itself is still running.
    EXPECT_EQ(listener.openConnections(), 0u);
    EXPECT_EQ(get("/oauth/callback?code=c"), ok);
}

TEST_F(GmailLoopbackListenerTest, EverythingEndsAfterThreeMinutes) {
    Outcome waiting;
    listener.receive(waiting.done());
    scheduler.advance(179);
    EXPECT_FALSE(waiting.called);
    // 179 + 1 = 180 seconds since SetUp started the listener, and the limit strikes exactly there.
    scheduler.advance(1);
    EXPECT_TRUE(waiting.failedWith(InternError::Case::timedOut));
    EXPECT_EQ(listener.port(), 0);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    EXPECT_FALSE(socket.waitForConnected(5000));
    Outcome idle;
    listener.receive(idle.done());
    // With the run over, a new receiver fails at once instead of waiting for a callback that
    // cannot come.
    EXPECT_TRUE(idle.failedWith(InternError::Case::transport));
}

TEST_F(GmailLoopbackListenerTest, StopAndRestart) {
    Outcome pending;
    listener.start(pending.done());
    // The earlier run ended: its port is closed.
    QTcpSocket old;
    old.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    EXPECT_FALSE(old.waitForConnected(5000));
    // The second start has not reported back yet. Stopping ends it with timedOut, so its caller
    // still gets an answer.
    listener.stop();
    EXPECT_TRUE(pending.failedWith(InternError::Case::timedOut));

    Outcome again;
    listener.start(again.done());
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.called; }, 60000));
    ASSERT_TRUE(again.value);
    EXPECT_EQ(*again.value, "http://127.0.0.1:" + std::to_string(listener.port()) + "/oauth/callback");
    // A restart may get another port, and get() connects to this member.
    port = listener.port();
    EXPECT_EQ(get("/oauth/callback?code=c"), ok);
}

} // namespace
