/*
 * Drives the fetching service by hand: time moves when a test advances it, and requests wait until
 * a test answers them. A successful fetch takes two requests in turn, the document and then its
 * signature. The tests follow the outcome through the configuration in force, the cache file, the
 * change callback and the log. A Rig holds the key, folder, clock and transport for a test, and is
 * declared before the service so that it outlives it.
 */
#include "Foundation/Base64.hpp"
#include "Remote/FetchingControlSystem.hpp"
#include "Remote/RemoteConfig.hpp"

#include "ManualScheduler.hpp"
#include "TestSigner.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

const std::string configUrl = "https://api.test/app/config.json";

std::string configText(bool clockEnabled, std::optional<double> issued = std::nullopt) {
    Json root = {
        {"v", 1}, {"characters", {{"clock", {{"enabled", clockEnabled}}}}}, {"news", Json::array()}, {"min_app", "1"}};
    // Without a time the key is left out altogether, as in documents from before issue times were
    // written.
    if (issued) root["issued"] = *issued;
    return root.dump();
}

/// A transport whose requests wait until the test answers them.
struct PendingTransport {
    struct Request {
        ControlRequest request;
        std::function<void(ControlResponse)> completion;
    };
    std::deque<Request> pending;
    int sent = 0;

    ControlClient::Send send() {
        // The returned function captures this, so the transport must stay in place for as long as
        // a request may still be sent.
        return [this](ControlRequest request, std::function<void(ControlResponse)> completion) {
            // Counts requests, not fetches: a fetch that gets both answers adds two.
            ++sent;
            pending.push_back({std::move(request), std::move(completion)});
        };
    }
    /// Answers the document request and then its signature request.
    void answer(const std::string& payload, const std::string& signature) {
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_FALSE(pending.empty());
        // Taken off the queue first, because the completion queues the signature request before it
        // returns and that one must then be at the front.
        auto document = std::move(pending.front());
        pending.pop_front();
        document.completion(ControlResponse{false, {}, 200, payload, false});
        ASSERT_FALSE(pending.empty());
        auto sig = std::move(pending.front());
        pending.pop_front();
        // The signature travels as Base64 text, while the payload is sent as it is.
        sig.completion(ControlResponse{false, {}, 200, Base64::encode(signature), false});
    }
    void fail() {
        ASSERT_FALSE(pending.empty());
        auto request = std::move(pending.front());
        pending.pop_front();
        // Fails just the one request. When that is the document request, no signature request
        // follows.
        request.completion(ControlResponse{true, "timed out", 0, {}, false});
    }
};

struct Rig {
    TestSigner signer;
    TemporaryFolder folder;
    ManualScheduler time;
    PendingTransport transport;
    std::filesystem::path cacheFile = folder / "Quillabode/control/config-cache.json";

    // Each call builds a new service on the same cache file, as a restart of the app would.
    std::unique_ptr<FetchingControlSystem> make(const std::string& url = configUrl) {
        return std::make_unique<FetchingControlSystem>(FetchingControlSystem::Environment{
            transport.send(), time, time, signer.publicKey(), cacheFile, [url] { return url; }});
    }
    void writeCache(const std::string& payload, Date fetchedAt) {
        // Signed with the rig's own key, so the service accepts the file as genuine.
        RemoteConfigCache{{payload, signer.sign(payload)}, fetchedAt}.save(cacheFile);
    }
    void answer(const std::string& payload) { transport.answer(payload, signer.sign(payload)); }
};

} // namespace

TEST(FetchingControlSystem, TheCacheIsInForceBeforeStartAndACorruptOneGivesTheFallback) {
    Rig rig;
    rig.writeCache(configText(false), rig.time.now());
    // Never started, so this answer can only come from the cache file, which is read on
    // construction.
    EXPECT_FALSE(rig.make()->config().isEnabled("clock"));
    EXPECT_EQ(rig.transport.sent, 0);

    writeText(rig.cacheFile, "{broken");
    EXPECT_EQ(rig.make()->config(), RemoteConfig::fallback());
    // The unreadable file is neither deleted nor overwritten.
    EXPECT_EQ(readText(rig.cacheFile), "{broken");
}

TEST(FetchingControlSystem, AFetchedDocumentIsCachedThenPutInForceAndAnnounced) {
    Rig rig;
    rig.writeCache(configText(true), rig.time.now());
    auto control = rig.make();
    int changes = 0;
    control->onChange = [&] {
        ++changes;
        // The file holds the document by the time it is announced.
        EXPECT_EQ(RemoteConfigCache::load(rig.cacheFile, rig.signer.publicKey())->document.payload, configText(false));
    };
    // Forced at start even with a fresh cache.
    control->start();
    ASSERT_EQ(rig.transport.pending.size(), 1u);
    EXPECT_EQ(rig.transport.pending.front().request.url, configUrl);
    rig.answer(configText(false));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(control->config().isEnabled("clock"));
    EXPECT_EQ(control->cache()->fetchedAt, rig.time.now());
    control->stop();
}

TEST(FetchingControlSystem, PollsOnlyWhenTheCacheIsMissingOrStaleAndNeverTwiceAtOnce) {
    Rig rig;
    auto control = rig.make();
    control->start();
    EXPECT_EQ(rig.transport.sent, 1);
    // A tick while the first fetch runs starts nothing.
    rig.time.advance(900);
    // There is no cache at this point, so the tick would have fetched had the first request not
    // still been waiting.
    EXPECT_EQ(rig.transport.sent, 1);
    rig.answer(configText(true));
    // Two requests but one fetch: the document and its signature.
    EXPECT_EQ(rig.transport.sent, 2);
    // Fresh (fetched at 0 s): the ticks fetch nothing until six hours have passed since the fetch.
    rig.time.advance(900);
    rig.time.advance(18900);
    // The clock now stands at 900 + 900 + 18900 = 20700 seconds, 900 short of six hours. Age
    // counts from the start of the fetch at 0, not from its answer at 900.
    EXPECT_EQ(rig.transport.sent, 2);
    rig.time.advance(900);
    // At 21600 seconds the cache is exactly six hours old, which already counts as stale.
    EXPECT_EQ(rig.transport.sent, 3);
    // A failure leaves the cache stale, so each tick tries again.
    rig.transport.fail();
    rig.time.advance(900);
    EXPECT_EQ(rig.transport.sent, 4);
    control->stop();
}

TEST(FetchingControlSystem, FailuresKeepTheConfigurationInForceWithOneLogLine) {
    Rig rig;
    // The cache switches the clock off, while both documents answered below would leave it on, so
    // taking either by mistake would show.
    rig.writeCache(configText(false), rig.time.now());
    const auto saved = readText(rig.cacheFile);
    const TestSigner stranger;
    struct Case {
        const char* name;
        std::function<void(PendingTransport&)> answer;
        const char* logged;
    };
    const Case cases[] = {
        {"no answer", [](PendingTransport& t) { t.fail(); }, "timed out"},
        {"wrong key", [&](PendingTransport& t) { t.answer(configText(true), stranger.sign(configText(true))); },
         "invalid signature"},
        {"rule broken",
         [&](PendingTransport& t) {
             // Signed with the right key, so it passes the signature check and fails on its
             // version alone.
             const std::string v2 = R"({"v":2,"characters":{},"news":[],"min_app":"1"})";
             t.answer(v2, rig.signer.sign(v2));
         },
         "invalid document"},
    };
    for (const auto& c : cases) {
        auto control = rig.make();
        int changes = 0;
        control->onChange = [&] { ++changes; };
        // Captures from just before start, so the single line expected below covers the whole
        // failed fetch.
        LogCapture log;
        control->start();
        c.answer(rig.transport);
        EXPECT_FALSE(control->config().isEnabled("clock")) << c.name;
        EXPECT_EQ(changes, 0) << c.name;
        EXPECT_EQ(readText(rig.cacheFile), saved) << c.name;
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << c.name << ": " << log.lines()[0];
        control->stop();
    }
}

TEST(FetchingControlSystem, ABuildWithoutAServiceSaysSoOnceAndNotAsAFailure) {
    Rig rig;
    // The .invalid domain is reserved and never resolves. The transport fails here just as for a
    // real service, so the address alone must decide what is logged.
    auto control = rig.make("https://quillabode.invalid/app/config.json");
    LogCapture log;
    control->start();
    rig.transport.fail();
    // The polls go on as ever, and say nothing more.
    rig.time.advance(900);
    rig.transport.fail();
    rig.time.advance(900);
    rig.transport.fail();
    // Three polls and three requests: with no cache each tick tries again, and a failed document
    // request ends the fetch.
    EXPECT_EQ(rig.transport.sent, 3);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"This build has no configuration service; the characters use their "
                                                    "defaults."});
    EXPECT_EQ(control->config(), RemoteConfig::fallback());
    control->stop();
}

TEST(FetchingControlSystem, AnOlderSignedDocumentIsNotReplayed) {
    Rig rig;
    rig.writeCache(configText(true, 2000), rig.time.now());
    const auto saved = readText(rig.cacheFile);
    auto control = rig.make();
    LogCapture log;
    control->start();
    // A genuine but older document that switched the clock off.
    rig.answer(configText(false, 1000));
    // 1000 is below the 2000 of the cached document, so a valid signature is not enough.
    EXPECT_TRUE(control->config().isEnabled("clock"));
    EXPECT_EQ(readText(rig.cacheFile), saved);
    EXPECT_TRUE(log.contains("older"));
    // Nor one from before issue times were written.
    control->fetch(true);
    // The cache is fresh, yet fetch(true) has sent a request. A document without an issue time
    // loses to one that has it.
    rig.answer(configText(false));
    EXPECT_TRUE(control->config().isEnabled("clock"));
    // A newer one is taken.
    control->fetch(true);
    // 3000 is above the 2000 in force, as neither refused document changed that mark.
    rig.answer(configText(false, 3000));
    EXPECT_FALSE(control->config().isEnabled("clock"));
    control->stop();
}

TEST(FetchingControlSystem, ADocumentThatCannotBeCachedIsNotApplied) {
    Rig rig;
    // A file where the cache folder should be.
    writeText(rig.folder / "Quillabode", "not a folder");
    auto control = rig.make();
    int changes = 0;
    control->onChange = [&] { ++changes; };
    control->start();
    rig.answer(configText(false));
    // The fetched document would switch the clock off; the fallback stays because saving comes
    // before applying.
    EXPECT_TRUE(control->config().isEnabled("clock"));
    EXPECT_EQ(changes, 0);
    control->stop();
}

TEST(FetchingControlSystem, StopDuringAFetchAppliesNothingAndEndsPolling) {
    Rig rig;
    auto control = rig.make();
    int changes = 0;
    control->onChange = [&] { ++changes; };
    control->start();
    control->stop();
    // The fetch already under way still asks for the signature after stop, and its result is then
    // dropped.
    rig.answer(configText(false));
    EXPECT_TRUE(control->config().isEnabled("clock"));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(std::filesystem::exists(rig.cacheFile));
    // Seven hours with no cache: a poll still running would have fetched.
    rig.time.advance(7 * 3600);
    EXPECT_EQ(rig.transport.sent, 2);
    EXPECT_EQ(rig.time.activeCount(), 0);
}

TEST(FetchingControlSystem, AnswersAfterTheServiceIsGoneAreDropped) {
    Rig rig;
    auto control = rig.make();
    control->start();
    control.reset();
    // The document's completion runs with the service already destroyed and must not touch it. It
    // still sends the signature request, which this helper requires.
    rig.answer(configText(false));
    EXPECT_FALSE(std::filesystem::exists(rig.cacheFile));
}

TEST(FetchingControlSystem, AKeyThatIsNotBase64VerifiesNothing) {
    // Text that does not decode gives an empty key rather than an exception.
    EXPECT_EQ(FetchingControlSystem::decodeKey("not base64!"), "");
    EXPECT_EQ(FetchingControlSystem::decodeKey(Base64::encode(std::string(32, 'k'))), std::string(32, 'k'));
}
