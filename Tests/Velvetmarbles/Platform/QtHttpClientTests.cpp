#include "Platform/HelperHttpClient.hpp"
#include "Platform/QtHttpClient.hpp"

#include "LoopbackHttpServer.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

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

/// Every behaviour holds for the client in the application's process and for the one that sends through the
/// network helper.
class HttpClients : public ::testing::TestWithParam<std::string> {
protected:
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
    EXPECT_FALSE(received.headers.contains("cookie"));
}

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
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_P(HttpClients, NoServerIsAConnectionFailure) {
    QString url;
    {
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
        EXPECT_LE(response->body.size(), 1001u) << c.size;
        if (!c.tooLarge) {
            EXPECT_EQ(response->body.size(), 1000u);
        }
    }
}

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
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received().empty(); }, 30000));
    }
    QTest::qWait(100);
    EXPECT_EQ(completions, 0);
}

TEST(HelperHttpClient, FindsTheHelperBesideTheProgramOrInLibexec) {
    const auto root = std::filesystem::temp_directory_path() / ("quillabode-helper-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "bin");
    EXPECT_FALSE(HelperHttpClient::standardHelper(root / "bin" / "quillabode"));
    std::filesystem::create_directories(root / "libexec" / "quillabode");
    std::ofstream(root / "libexec" / "quillabode" / "quillabode-http") << "";
    EXPECT_EQ(HelperHttpClient::standardHelper(root / "bin" / "quillabode"),
              root / "libexec" / "quillabode" / "quillabode-http");
    std::ofstream(root / "bin" / "quillabode-http") << "";
    EXPECT_EQ(HelperHttpClient::standardHelper(root / "bin" / "quillabode"), root / "bin" / "quillabode-http");
    std::filesystem::remove_all(root);
}
