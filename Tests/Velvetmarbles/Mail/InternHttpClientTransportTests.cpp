/*
 * Sends requests through the HTTP transport and its Qt client to loopback servers, and checks what
 * comes back to the caller. Each test sets up its server's answers, calls the send() helper and
 * then looks at the response, the failure or the requests the server recorded. Any HTTP status,
 * even 302 or 500, counts as a response. Failures come in two types: InternError for a body over
 * the limit, and InternTransportFailure when no answer was received.
 */
#include "Foundation/ProcessRunner.hpp"
#include "Intern/InternError.hpp"
#include "LoopbackHttpServer.hpp"
#include "Mail/InternHttpClientTransport.hpp"
#include "Platform/QtHttpClient.hpp"
#include "TestSupport.hpp"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace quillabode;
using quillabode::testing::LoopbackHttpServer;

namespace {

struct Sent {
    std::optional<InternHTTPResponse> response;
    std::exception_ptr failure;
};

// Turns the callback into a return value by running the event loop until it comes. If 20 seconds
// pass without it, both fields stay empty and the caller's ASSERT on one of them fails as well.
Sent send(InternHTTPTransport& transport, const QString& url, std::string method = "GET") {
    Sent sent;
    bool called = false;
    InternHTTPRequest request;
    request.method = std::move(method);
    request.url = url.toStdString();
    request.timeout = 20;
    transport.send(request, [&](std::optional<InternHTTPResponse> r, std::exception_ptr f) {
        called = true, sent.response = std::move(r), sent.failure = f;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return called; }, 20000));
    return sent;
}

class InternHttpClientTransportTest : public ::testing::Test {
protected:
    InternHttpClientTransport transport{std::make_shared<QtHttpClient>()};
};

TEST_F(InternHttpClientTransportTest, RedirectsAndErrorsComeBackAsTheyAre) {
    LoopbackHttpServer server;
    server.answerPath("/moved", 302, "moved body", {{"Location", "/elsewhere"}});
    server.answerPath("/broken", 500, "oops");
    const auto moved = send(transport, server.baseURL() + "/moved");
    ASSERT_TRUE(moved.response);
    EXPECT_EQ(*moved.response, (InternHTTPResponse{302, "moved body"}));
    // The redirect must be handed back and not followed, so the server may see no request for the
    // target.
    EXPECT_EQ(server.hits("/elsewhere"), 0);
    const auto broken = send(transport, server.baseURL() + "/broken");
    ASSERT_TRUE(broken.response);
    EXPECT_EQ(*broken.response, (InternHTTPResponse{500, "oops"}));
}

TEST_F(InternHttpClientTransportTest, BodyCap) {
    LoopbackHttpServer server;
    // The limit is exactly 4,000,000 bytes: a body of that size arrives whole, and one byte more
    // is a failure, not a shortened response.
    server.answerPath("/full", 200, QByteArray(4'000'000, 'a'));
    server.answerPath("/over", 200, QByteArray(4'000'001, 'a'));
    const auto full = send(transport, server.baseURL() + "/full");
    ASSERT_TRUE(full.response);
    EXPECT_EQ(full.response->data.size(), 4'000'000u);
    const auto over = send(transport, server.baseURL() + "/over");
    ASSERT_TRUE(over.failure);
    try {
        std::rethrow_exception(over.failure);
    } catch (const InternError& error) {
        // Compares the error's value, which EXPECT_THROW could not do. Another exception type
        // would escape and fail the test.
        EXPECT_EQ(error, InternError::transport());
    }
}

TEST_F(InternHttpClientTransportTest, NoCookieCarriesOver) {
    LoopbackHttpServer server;
    // Path=/ covers both requests below, so a client that kept cookies would send this one back
    // with /two.
    server.answer(200, "{}", {{"Set-Cookie", "session=1; Path=/"}});
    (void)send(transport, server.baseURL() + "/one");
    (void)send(transport, server.baseURL() + "/two");
    ASSERT_EQ(server.received().size(), 2u);
    EXPECT_FALSE(server.received()[1].headers.contains("cookie"));
}

TEST_F(InternHttpClientTransportTest, FailuresBeforeAnAnswerKeepTheirOwnWords) {
    int closedPort = 0;
    {
        // The server lives only in this block. Its port is closed afterwards, so a connection to
        // the saved number is refused.
        LoopbackHttpServer gone;
        closedPort = QUrl(gone.baseURL()).port();
    }
    const auto refused = send(transport, QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort));
    ASSERT_TRUE(refused.failure);
    EXPECT_THROW(std::rethrow_exception(refused.failure), InternTransportFailure);
}

TEST_F(InternHttpClientTransportTest, CertificatesAreVerified) {
    quillabode::testing::TemporaryFolder folder;
    ProcessRequest request;
    request.executable = "openssl";
    request.searchPath = true;
    request.arguments = {"req",
                         "-x509",
                         "-newkey",
                         "ec",
                         "-pkeyopt",
                         "ec_paramgen_curve:prime256v1",
                         "-nodes",
                         "-keyout",
                         (folder / "key.pem").string(),
                         "-out",
                         (folder / "cert.pem").string(),
                         "-days",
                         "1",
                         "-subj",
                         "/CN=127.0.0.1",
                         "-addext",
                         "subjectAltName=IP:127.0.0.1"};
    request.timeout = 60;
    ASSERT_TRUE(ProcessRunner::run(request).succeeded());
    const auto certificate = QSslCertificate::fromPath(QString::fromStdString((folder / "cert.pem").string())).value(0);
    QFile keyFile(QString::fromStdString((folder / "key.pem").string()));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    // QSsl::Ec has to match the kind of key openssl was asked for, or the key would load as null.
    LoopbackHttpServer server(certificate, QSslKey(&keyFile, QSsl::Ec));
    server.answer(200, "secret");
    const auto untrusted = send(transport, server.baseURL() + "/x");
    ASSERT_TRUE(untrusted.failure);
    EXPECT_THROW(std::rethrow_exception(untrusted.failure), InternTransportFailure);
    // The client must give up during the TLS handshake, before any part of the request reaches the
    // server.
    EXPECT_TRUE(server.received().empty());
}

} // namespace
