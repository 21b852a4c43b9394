/*
 * Takes one account through the whole mail path: sign-in by browser redirect, tokens in the
 * keyring, a refresh, reading a thread and disconnecting. A Python process plays the provider, and
 * real HTTP runs between it, curl and the listener. The steps build on each other: the stored
 * expiry sets the times for the refresh check, and the mail reader gets its token from the same
 * oauth object. Token expiry is measured against the local variable now, so the test moves time by
 * assigning to it.
 */
#include "Intern/GmailOAuth.hpp"
#include "Intern/GmailReadOnly.hpp"
#include "Intern/InternError.hpp"
#include "Mail/GmailKeychainVault.hpp"
#include "Mail/GmailLoopbackListener.hpp"
#include "Mail/InternHttpClientTransport.hpp"
#include "ManualScheduler.hpp"
#include "Platform/QtHttpClient.hpp"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace quillabode;

namespace {

/// The provider's stand-in (python3-oauthlib with PKCE, and a mail API serving one thread) on 127.0.0.1.
class StandIn {
public:
    StandIn() {
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(QUILLABODE_SOURCE_DIR "/Tests/Support/oauth-stand-in.py"),
                        QStringLiteral(QUILLABODE_TEST_DATA "/mail/thread-kinds.json")});
        // Leaving early keeps port_ at 0, which the test takes as a provider that did not start.
        if (!process_.waitForStarted(20000)) return;
        (void)QTest::qWaitFor([&] { return process_.canReadLine() || process_.state() != QProcess::Running; }, 30000);
        // The first line of output is expected to be the port. If the process ended without one,
        // toInt() gives 0.
        port_ = process_.readLine().trimmed().toInt();
    }
    ~StandIn() {
        // Closing its input lets the process end by itself. It is killed after 10 seconds, and the
        // second wait collects it before the QProcess is destroyed.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(5000);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

// Blocks without running the event loop. That works for the provider, which is another process,
// but the listener could not answer a request made this way.
std::string fetch(const std::string& url) {
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QString::fromStdString(url)});
    curl.waitForFinished(20000);
    return curl.readAllStandardOutput().toStdString();
}

TEST(GmailMailEndToEnd, SignInRefreshReadAndDisconnect) {
    if (!std::getenv("QUILLABODE_PRIVATE_KEYRING")) GTEST_SKIP() << "needs a private keyring";
    StandIn provider;
    ASSERT_GT(provider.port(), 0);

    quillabode::testing::ManualScheduler scheduler;
    Date now{800000000};
    auto vault = std::make_shared<GmailKeychainVault>("org.quillabode.test.mail", "me");
    // An earlier run that broke off may have left tokens behind.
    vault->clear();
    auto transport = std::make_shared<InternHttpClientTransport>(std::make_shared<QtHttpClient>());
    auto oauth = std::make_shared<GmailOAuth>(
        "stand-in-client", std::nullopt, vault, transport, [&] { return now; },
        GmailEndpoints{provider.base() + "/o/oauth2/v2/auth", provider.base() + "/token"});
    // This scheduler is not advanced in the test, so the listener's time limits cannot cut the
    // sign-in short.
    auto listener = std::make_shared<GmailLoopbackListener>(scheduler);

    // curl plays the browser: it follows the provider's redirect to the listener.
    QProcess browser;
    bool finished = false;
    std::exception_ptr failure;
    oauth->signIn(
        listener,
        [&](const std::string& url, InternFinished done) {
            // Only starts curl and reports success at once. Waiting for it here would block the
            // event loop that the listener needs to answer it. The one redirect allowed is the
            // step from the provider to the listener.
            browser.start(QStringLiteral("curl"),
                          {QStringLiteral("-s"), QStringLiteral("-L"), QStringLiteral("--max-redirs"),
                           QStringLiteral("1"), QString::fromStdString(url)});
            done(nullptr);
        },
        [&](std::exception_ptr f) { finished = true, failure = f; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }
    // Sign-in can finish before curl has read the page and exited.
    browser.waitForFinished(20000);
    EXPECT_EQ(browser.readAllStandardOutput(), "You can return to Quillabode.");
    // Sign-in has to stop the listener once it is done with it.
    EXPECT_EQ(listener->port(), 0);

    // Read through a new vault object, so the tokens must come from the keyring and not from the
    // first vault's memory.
    const auto stored = GmailKeychainVault("org.quillabode.test.mail", "me").load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->scope, GmailConfiguration::scope);
    EXPECT_EQ(stored->expiresAt, now + 3600);
    EXPECT_FALSE(stored->refreshToken.empty());
    EXPECT_TRUE(oauth->connected());

    // Waits for one access token. The error is dropped, so a failure shows as nullopt.
    const auto token = [&] {
        std::optional<std::string> value;
        bool done = false;
        oauth->accessToken([&](std::optional<std::string> v, std::exception_ptr) { value = v, done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        return value;
    };
    // With now at 800000000 the token expires at 800003600. At 800003539, 61 seconds before, it is
    // still used as it is; at 800003540, 60 seconds before, it is refreshed. The provider's own
    // counts show whether a refresh was really asked for.
    now = stored->expiresAt - 61;
    EXPECT_EQ(token(), stored->accessToken);
    EXPECT_EQ(fetch(provider.base() + "/stats"), R"({"authorization_code": 1, "refresh_token": 0})");
    now = stored->expiresAt - 60;
    const auto fresh = token();
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh, stored->accessToken);
    EXPECT_EQ(fetch(provider.base() + "/stats"), R"({"authorization_code": 1, "refresh_token": 1})");
    // The refreshed token must be written back, or the next start would load the old one.
    EXPECT_EQ(vault->load()->accessToken, *fresh);

    auto mail = std::make_shared<GmailReadOnly>(oauth, transport, provider.base() + "/gmail/v1/users/me/");
    std::optional<InternMailThread> thread;
    bool read = false;
    mail->readThread("kinds", [&](std::optional<InternMailThread> t, std::exception_ptr) { thread = t, read = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read; }, 30000));
    ASSERT_TRUE(thread);
    ASSERT_EQ(thread->messages.size(), 4u);
    EXPECT_EQ(thread->messages[0].text, "Plain words win.\nSee you at noon.\n");

    oauth->disconnect();
    // Checked without waiting: the keyring item must be gone when disconnect() returns.
    EXPECT_EQ(vault->load(), std::nullopt);
    EXPECT_FALSE(oauth->connected());
}

} // namespace
