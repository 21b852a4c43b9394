#include "Platform/QtHttpClient.hpp"

#include "LoopbackHttpServer.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace quillabode;
using quillabode::testing::LoopbackHttpServer;

namespace {

std::optional<HttpResponse> sendAndWait(HttpClient& client, HttpRequest request) {
    std::optional<HttpResponse> response;
    int calls = 0;
    client.send(std::move(request), [&](HttpResponse r) {
        response = std::move(r);
        ++calls;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 60000));
    EXPECT_EQ(calls, 1);
    return response;
}

HttpRequest post(const LoopbackHttpServer& server, double timeout = 5) {
    HttpRequest request;
    request.method = "POST";
    request.url = (server.baseURL() + "/api/feedback").toStdString();
    request.headers = {{"content-type", "application/json"}};
    request.body = R"({"text":"hi"})";
    request.timeout = timeout;
    return request;
}

} // namespace

TEST(QtHttpClient, SendsTheRequestAndReturnsStatusAndBody) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.answer(200, R"({"ok":true})");
    QtHttpClient client;

    const auto response = sendAndWait(client, post(server));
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
    EXPECT_FALSE(received.headers.contains("cookie"));
}

TEST(QtHttpClient, AServerErrorKeepsItsStatusAndBody) {
    LoopbackHttpServer server;
    server.answer(500, R"({"error":"Broken"})");
    QtHttpClient client;
    const auto response = sendAndWait(client, post(server));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(response->body, R"({"error":"Broken"})");
    EXPECT_EQ(response->failure, HttpResponse::Failure::none);
}

TEST(QtHttpClient, RedirectsAreReportedUnlessAskedToBeFollowed) {
    LoopbackHttpServer server;
    server.answer(302, "", {{"Location", "/elsewhere"}});
    QtHttpClient client;
    const auto response = sendAndWait(client, post(server));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(QtHttpClient, ASilentServerTimesOut) {
    LoopbackHttpServer server;
    server.answerNothing();
    QtHttpClient client;
    const auto response = sendAndWait(client, post(server, 0.2));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->failure, HttpResponse::Failure::timedOut);
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(QtHttpClient, NoServerIsAConnectionFailure) {
    QString url;
    {
        LoopbackHttpServer closed;
        url = closed.baseURL();
    }
    QtHttpClient client;
    HttpRequest request;
    request.url = (url + "/x").toStdString();
    request.timeout = 5;
    const auto response = sendAndWait(client, request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->failure, HttpResponse::Failure::connection);
    EXPECT_FALSE(response->errorDescription.empty());
}

TEST(QtHttpClient, RequestsDoNotShareCookies) {
    LoopbackHttpServer server;
    server.answer(200, "", {{"Set-Cookie", "session=abc"}});
    QtHttpClient client;
    sendAndWait(client, post(server));
    sendAndWait(client, post(server));
    ASSERT_EQ(server.received().size(), 2u);
    EXPECT_FALSE(server.received()[1].headers.contains("cookie"));
}

TEST(QtHttpClient, ABodyPastTheCapIsCutOffAndMarked) {
    LoopbackHttpServer server;
    QtHttpClient client;
    struct Case {
        int size;
        bool tooLarge;
    };
    for (const Case c : {Case{1000, false}, Case{1001, true}, Case{200000, true}}) {
        server.answer(200, QByteArray(c.size, 'x'));
        HttpRequest request;
        request.url = (server.baseURL() + "/body").toStdString();
        request.maxBodyBytes = 1000;
        request.timeout = 10;
        const auto response = sendAndWait(client, request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->tooLarge, c.tooLarge) << c.size;
        EXPECT_EQ(response->status, 200) << c.size;
        EXPECT_EQ(response->failure, HttpResponse::Failure::none) << c.size;
        EXPECT_LE(response->body.size(), 1001u) << c.size;
        if (!c.tooLarge) {
            EXPECT_EQ(response->body.size(), 1000u);
        }
    }
}
