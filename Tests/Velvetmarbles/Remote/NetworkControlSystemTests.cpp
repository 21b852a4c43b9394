/*
 * Runs the control system against a TLS server on the loopback address and checks which answers
 * come into force. A test puts a document and its signature on the server, points the program
 * there through an environment variable, starts the control system and lets Qt's event loop run
 * until the fetch is over. The result is read from the configuration in force, the cache file, the
 * log and the server's hit counts. Delays run on a hand-moved scheduler while the network runs in
 * real time, hence the waits of up to 30 seconds. The certificate and the signing key are shared
 * by the tests, while servers, caches and clocks are made afresh.
 */
#include "Foundation/Base64.hpp"
#include "Foundation/ProcessRunner.hpp"
#include "Remote/ControlKeys.hpp"
#include "Remote/FetchingControlSystem.hpp"
#include "Remote/NetworkControlSystem.hpp"
#include "Remote/RemoteConfig.hpp"

#include "LoopbackHttpServer.hpp"
#include "ManualScheduler.hpp"
#include "TestSigner.hpp"
#include "TestSupport.hpp"

#include <QFile>
#include <QSslConfiguration>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The signature lies beside the document under the same path with ".sig" added. The server answers
// and counts by these exact paths.
const QByteArray documentPath = "/app/config.json";
const QByteArray signaturePath = "/app/config.json.sig";

// The tests tell documents apart by this one flag. With no accepted document the clock counts as
// enabled, so a disabled clock proves that a document took effect.
std::string configText(bool clockEnabled) {
    return Json{
        {"v", 1}, {"characters", {{"clock", {{"enabled", clockEnabled}}}}}, {"news", Json::array()}, {"min_app", "1"}}
        .dump();
}

/// A self-signed certificate for 127.0.0.1, made for this run; only this process trusts it.
struct TestCertificate {
    TemporaryFolder folder;
    QSslCertificate certificate;
    QSslKey key;

    // Leaves the certificate and key null when openssl can't be run or fails. Nothing is thrown;
    // the first test asserts that the shared certificate isn't null.
    TestCertificate() {
        ProcessRequest request;
        request.executable = "openssl";
        request.searchPath = true;
        // The key is written without a passphrase (-nodes) so that it can be read back without
        // asking. The address stands in subjectAltName because that is where a TLS client looks
        // for the IP address it connected to.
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
        if (!ProcessRunner::run(request).succeeded()) return;
        const auto certificates = QSslCertificate::fromPath(QString::fromStdString((folder / "cert.pem").string()));
        if (!certificates.isEmpty()) certificate = certificates.front();
        QFile keyFile(QString::fromStdString((folder / "key.pem").string()));
        // The algorithm given here has to match the "ec" key requested above, or the key would
        // come out null.
        if (keyFile.open(QIODevice::ReadOnly)) key = QSslKey(&keyFile, QSsl::Ec);
    }

    // A self-signed certificate is its own authority, so adding it as a CA is enough. This changes
    // the default of the whole process, and it reaches connections that take their settings from
    // that default afterwards.
    void trust() const {
        auto configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
};

/// One trusted loopback server, signer and cache for the whole program: making them costs seconds.
struct Shared {
    TestCertificate certificate;
    TestSigner signer;
    // The certificate member is complete before this body runs, and the trust is in place before a
    // Rig can start its server, because the Rig reads the certificate through shared().
    Shared() { certificate.trust(); }
};

// Made at the first call and not at program start, so a run that needs none of these tests doesn't
// pay for it.
Shared& shared() {
    static Shared instance;
    return instance;
}

// One server, cache folder and clock per test or case, so hit counts and cached files start from
// nothing.
struct Rig {
    LoopbackHttpServer server{shared().certificate.certificate, shared().certificate.key};
    TemporaryFolder folder;
    ManualScheduler time;
    std::filesystem::path cacheFile = folder / "Quillabode/control/config-cache.json";

    // The server's address has to be in the environment before a test makes its control system, so
    // each test creates the Rig first.
    Rig() { ::setenv(ControlKeys::apiBaseVariable, server.baseURL().toUtf8().constData(), 1); }
    // Keeps a later test from being pointed at a server that is gone.
    ~Rig() { ::unsetenv(ControlKeys::apiBaseVariable); }

    // Payload and signature are separate arguments so that a test can serve a pair that doesn't
    // match. The signature travels as Base64 with a line break at its end, which the reader has to
    // accept.
    void serve(const std::string& payload, const std::string& signature) {
        server.answerPath(documentPath, 200, QByteArray::fromStdString(payload));
        server.answerPath(signaturePath, 200, QByteArray::fromStdString(Base64::encode(signature) + "\n"));
    }
    void serveSigned(const std::string& payload) { serve(payload, shared().signer.sign(payload)); }

    /// Starts a service with the cache in place and waits for its first fetch to end.
    std::unique_ptr<NetworkControlSystem> startAndSettle(double timeout = 20,
                                                         std::string key = shared().signer.publicKey()) {
        // The service runs without a first delay here, so start() alone sets the fetch going and
        // the scheduler isn't moved.
        auto control = std::make_unique<NetworkControlSystem>(time, time, std::move(key), cacheFile, timeout);
        control->start();
        // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !control->service().isFetching(); }, 30000));
        return control;
    }
};

} // namespace

TEST(NetworkControlSystem, AGoodDocumentOverTLSIsCachedAndInForce) {
    // Without openssl the certificate is null. Stopping here shows that cause, and not a failed
    // connection later.
    ASSERT_FALSE(shared().certificate.certificate.isNull());
    Rig rig;
    ASSERT_TRUE(rig.server.isListening());
    rig.serveSigned(configText(false));
    int changes = 0;
    auto control =
        std::make_unique<NetworkControlSystem>(rig.time, rig.time, shared().signer.publicKey(), rig.cacheFile);
    // Set before start(), so the change can't be missed.
    control->onChange = [&] { ++changes; };
    control->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 30000));
    EXPECT_FALSE(control->config().isEnabled("clock"));
    const auto cached = RemoteConfigCache::load(rig.cacheFile, shared().signer.publicKey());
    ASSERT_TRUE(cached);
    // The signature covers exact bytes, so the cache has to hold the payload as it was served and
    // not a rewritten form of it.
    EXPECT_EQ(cached->document.payload, configText(false));
    EXPECT_EQ(rig.server.hits(documentPath), 1);
    EXPECT_EQ(rig.server.hits(signaturePath), 1);
    control->stop();
}

TEST(NetworkControlSystem, TheFirstFetchWaitsForItsDelayAndAStopBeforeItSendsNothing) {
    Rig rig;
    ASSERT_TRUE(rig.server.isListening());
    rig.serveSigned(configText(false));
    // The early stop has to come first: both rounds use one server, and its count must still be 0
    // there and exactly 1 after the second round.
    for (const bool stopEarly : {true, false}) {
        SCOPED_TRACE(stopEarly ? "stopped before the delay" : "left running");
        // The last argument is the delay before the first fetch, 2 seconds on the hand-moved
        // clock.
        NetworkControlSystem control(rig.time, rig.time, shared().signer.publicKey(), rig.cacheFile,
                                     ControlClient::defaultTimeout, 2);
        control.start();
        // A second start must not set up a second fetch. The single hit counted at the end of the
        // round shows that it doesn't.
        control.start();
        rig.time.advance(1.9);
        EXPECT_FALSE(control.service().isFetching());
        if (stopEarly) control.stop();
        // 1.9 and 0.2 make 2.1, just past the delay of 2.
        rig.time.advance(0.2);
        if (stopEarly) {
            EXPECT_FALSE(control.service().isFetching());
            EXPECT_EQ(rig.server.hits(documentPath), 0);
            continue;
        }
        ASSERT_TRUE(control.service().isFetching());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !control.service().isFetching(); }, 30000));
        EXPECT_FALSE(control.config().isEnabled("clock"));
        EXPECT_EQ(rig.server.hits(documentPath), 1);
        control.stop();
    }
}

TEST(NetworkControlSystem, EveryBadAnswerKeepsThePreviousConfigurationWithOneLogLine) {
    // The cached document disables the clock and the served one enables it, so a bad answer that
    // got through would show as an enabled clock.
    const std::string good = configText(false);
    const std::string newer = configText(true);
    // A correct signature for the newer document, so that a case which alters one half of the pair
    // fails for that half alone.
    const std::string signature = shared().signer.sign(newer);
    const TestSigner stranger;
    struct Case {
        const char* name;
        std::function<void(Rig&)> serve;
        double timeout = 20;
    };
    const std::vector<Case> cases = {
        {"a flipped document byte",
         [&](Rig& rig) {
             auto flipped = newer;
             // Flipping the lowest bit changes one byte and leaves the length as it was.
             flipped[10] = static_cast<char>(flipped[10] ^ 1);
             rig.serve(flipped, signature);
         }},
        {"a flipped signature byte",
         [&](Rig& rig) {
             auto flipped = signature;
             flipped[63] = static_cast<char>(flipped[63] ^ 1);
             rig.serve(newer, flipped);
         }},
        {"another key", [&](Rig& rig) { rig.serve(newer, stranger.sign(newer)); }},
        {"a redirect",
         [&](Rig& rig) {
             // The target holds the newer document, so following the redirect would show in its
             // hit count, which must stay 0.
             rig.server.answerPath(documentPath, 302, {}, {{"Location", "/elsewhere.json"}});
             rig.server.answerPath("/elsewhere.json", 200, QByteArray::fromStdString(newer));
         }},
        {"a body over 1 MiB",
         [&](Rig& rig) {
             std::string large = newer;
             // 1 MiB is 1048576 bytes, so this is one byte over. Spaces after the document are
             // still valid JSON and the longer text is properly signed, which leaves its size as
             // the reason to refuse it.
             large.resize(1048577, ' ');
             rig.serve(large, shared().signer.sign(large));
         }},
        {"a 500", [&](Rig& rig) { rig.server.answerPath(documentPath, 500, "{}"); }},
        {"no answer", [&](Rig& rig) { rig.server.answerNothing(); }, 1},
    };
    for (const auto& c : cases) {
        Rig rig;
        // Puts the good, signed document into the cache before the service starts, so there is a
        // previous configuration to keep.
        RemoteConfigCache{{good, shared().signer.sign(good)}, rig.time.now()}.save(rig.cacheFile);
        // Comparing the raw text also catches a rewrite that changes nothing but the stored time.
        const auto saved = readText(rig.cacheFile);
        c.serve(rig);
        // Opened after the cache is written and before the service starts, so the one line counted
        // below comes from the service's run.
        LogCapture log;
        auto control = rig.startAndSettle(c.timeout);
        EXPECT_FALSE(control->config().isEnabled("clock")) << c.name;
        EXPECT_EQ(readText(rig.cacheFile), saved) << c.name;
        EXPECT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_EQ(rig.server.hits("/elsewhere.json"), 0) << c.name;
        control->stop();
    }
}

TEST(NetworkControlSystem, AServerThatIsNotTrustedIsNotBelieved) {
    // A certificate this process does not trust, for the same signed document.
    TestCertificate untrusted;
    // A Rig would bring the trusted certificate, so this test sets up its server and the
    // environment variable by hand.
    LoopbackHttpServer server(untrusted.certificate, untrusted.key);
    ::setenv(ControlKeys::apiBaseVariable, server.baseURL().toUtf8().constData(), 1);
    // The document is signed with the right key and would disable the clock, so the connection is
    // the one thing wrong with it.
    const std::string payload = configText(false);
    server.answerPath(documentPath, 200, QByteArray::fromStdString(payload));
    server.answerPath(signaturePath, 200, QByteArray::fromStdString(Base64::encode(shared().signer.sign(payload))));
    TemporaryFolder folder;
    ManualScheduler time;
    LogCapture log;
    NetworkControlSystem control(time, time, shared().signer.publicKey(), folder / "cache.json");
    control.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control.service().isFetching(); }, 30000));
    // There is no cache to fall back on, so the clock is enabled by default. A disabled one would
    // mean that the document had been believed.
    EXPECT_TRUE(control.config().isEnabled("clock"));
    EXPECT_EQ(log.lines().size(), 1u);
    control.stop();
    ::unsetenv(ControlKeys::apiBaseVariable);
}
