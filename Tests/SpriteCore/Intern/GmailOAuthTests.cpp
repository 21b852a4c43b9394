/*
 * Drives the Gmail OAuth client through sign-in, token refresh and disconnect, with fakes for the
 * loopback receiver, the token vault and the HTTP transport, and a clock fixed at 1000. A sign-in
 * moves forward only when the test pushes it: the receiver's ready leads to the browser step, its
 * callback delivers the redirect, and the transport's answer completes the token request. The
 * static helpers for callbacks, token answers and form bodies are checked directly, mostly with
 * tables. Failures arrive as exception pointers and are compared by their error case.
 */
#include "FakeMailServices.hpp"
#include "Intern/GmailOAuth.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternMailRecords.hpp"
#include "Intern/InternURL.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quillabode {
namespace {

using testing::ManualLoopbackReceiver;
using testing::MemoryTokenVault;
using testing::RecordingMailTransport;

const std::string redirect = "http://127.0.0.1:50123/oauth/callback";
const std::string scope = GmailConfiguration::scope;

// Builds the JSON of a token answer. refresh is inserted as raw JSON, so it brings its own quotes
// and may also be a number, and an empty string leaves the field out. more goes in unchanged
// before the closing brace.
std::string answer(const std::string& refresh = "\"r1\"", const std::string& more = "") {
    return R"({"access_token":"a1","expires_in":3600,"token_type":"Bearer","scope":")" + scope + "\"" +
           (refresh.empty() ? "" : ",\"refresh_token\":" + refresh) + more + "}";
}

// Rethrows the failure to read its case. The pointer must not be null, as std::rethrow_exception
// requires. Another exception type fails the test, and unsupported is then just a value to return.
InternError::Case caseOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const InternError& error) {
        return error.kind();
    } catch (...) {
    }
    ADD_FAILURE() << "not an InternError";
    return InternError::Case::unsupported;
}

class GmailOAuthTest : public ::testing::Test {
protected:
    std::shared_ptr<GmailOAuth> make(std::string clientID = "client-1", std::optional<std::string> secret = {}) {
        // The clock reads now through the fixture on each call, so the client must not outlive the
        // test.
        return std::make_shared<GmailOAuth>(std::move(clientID), std::move(secret), vault, transport,
                                            [this] { return now; });
    }
    void store(double expiresIn, const std::string& tokenScope = scope) {
        vault->save(GmailTokens{"stored", "r0", now + expiresIn, tokenScope});
        // The save above is setup, so the counter goes back to zero and later checks see only what
        // the client wrote.
        vault->saves = 0;
    }

    std::shared_ptr<MemoryTokenVault> vault = std::make_shared<MemoryTokenVault>();
    std::shared_ptr<RecordingMailTransport> transport = std::make_shared<RecordingMailTransport>();
    Date now{1000};
};

TEST_F(GmailOAuthTest, UnconfiguredClientStopsBeforeAnything) {
    // An empty id, an id with REPLACE_WITH inside it and the built-in clientID all count as not
    // configured.
    for (const std::string& id :
         {std::string(), std::string("x-REPLACE_WITH-y"), std::string(GmailConfiguration::clientID)}) {
        auto oauth = make(id);
        auto receiver = std::make_shared<ManualLoopbackReceiver>();
        std::exception_ptr failure;
        oauth->signIn(
            receiver, [](auto, auto) {}, [&](std::exception_ptr f) { failure = f; });
        EXPECT_EQ(caseOf(failure), InternError::Case::configurationRequired);
        // The refusal comes before the receiver is touched, so there is nothing to stop either.
        EXPECT_EQ(receiver->starts + receiver->stops, 0);
        EXPECT_FALSE(oauth->signingIn());
        EXPECT_THROW((void)oauth->authorizationURL(redirect, GmailPKCE()), InternError);
        // Sixty seconds is inside the refresh margin, so the stored token cannot be handed out and
        // the missing configuration has to surface.
        store(60);
        std::exception_ptr refresh;
        oauth->accessToken([&](auto, std::exception_ptr f) { refresh = f; });
        EXPECT_EQ(caseOf(refresh), InternError::Case::configurationRequired);
        EXPECT_TRUE(transport->sent.empty());
    }
}

TEST_F(GmailOAuthTest, AuthorizationURLAndRedirectRules) {
    auto oauth = make();
    const GmailPKCE pkce;
    const std::string url = oauth->authorizationURL(redirect, pkce);
    EXPECT_TRUE(url.starts_with("https://accounts.google.com/o/oauth2/v2/auth?"));
    const auto items = InternURL::queryItems(url.substr(url.find('?') + 1)).value();
    // Going through a map makes the check independent of the order of the parameters.
    std::map<std::string, std::string> got;
    for (const auto& item : items)
        got[item.name] = item.value.value();
    EXPECT_EQ(got, (std::map<std::string, std::string>{{"access_type", "offline"},
                                                       {"client_id", "client-1"},
                                                       {"code_challenge", pkce.challenge()},
                                                       {"code_challenge_method", "S256"},
                                                       {"prompt", "consent"},
                                                       {"redirect_uri", redirect},
                                                       {"response_type", "code"},
                                                       {"scope", scope},
                                                       {"state", pkce.state}}));
    for (const char* bad : {"http://127.0.0.1:0/oauth/callback", "http://127.0.0.1:5/oauth/callback/",
                            "http://localhost:5/oauth/callback", "http://127.0.0.1:5/oauth/callback?x=1",
                            "https://127.0.0.1:5/oauth/callback", "http://127.0.0.1/oauth/callback",
                            "http://u@127.0.0.1:5/oauth/callback", "http://127.0.0.1:5/oauth/callback#f"}) {
        try {
            (void)oauth->authorizationURL(bad, pkce);
            ADD_FAILURE() << bad;
        } catch (const InternError& error) {
            EXPECT_EQ(error, InternError::invalid("Loopback redirect")) << bad;
        }
    }
}

TEST_F(GmailOAuthTest, CallbackTable) {
    const std::string state = "s-32-characters-long-state-value";
    const std::string good = redirect + "?state=" + state + "&code=abc";
    EXPECT_EQ(GmailOAuth::callbackCode(good, redirect, state), "abc");
    // Escapes in the code are decoded, %2B to a plus sign and %20 to a space. Parameter order does
    // not matter, and an extra parameter such as scope is ignored.
    EXPECT_EQ(GmailOAuth::callbackCode(redirect + "?code=a%2Bb%20c&state=" + state + "&scope=x", redirect, state),
              "a+b c");
    // 4096 characters is the longest code accepted; the first refused entry has one more.
    EXPECT_EQ(
        GmailOAuth::callbackCode(redirect + "?state=" + state + "&code=" + std::string(4096, 'c'), redirect, state),
        std::string(4096, 'c'));
    // A callback must match the redirect's scheme, host, port and path, and carry one matching
    // state and one code that is not empty. An error parameter refuses it even beside a code, and
    // so does a fragment. %zz is not an escape, and %FF decodes to a byte that is not UTF-8.
    const std::string refused[] = {
        redirect + "?state=" + state + "&code=" + std::string(4097, 'c'),
        redirect + "?state=" + state + "&code=abc&error=access_denied",
        redirect + "?state=" + state + "&error=access_denied",
        redirect + "?state=" + state + "&code=a&code=b",
        redirect + "?state=" + state + "&state=" + state + "&code=a",
        redirect + "?state=other&code=a",
        redirect + "?code=a",
        redirect + "?state=" + state + "&code=",
        redirect + "?state=" + state + "&code",
        redirect,
        redirect + "?",
        redirect + "?state=" + state + "&code=a#frag",
        "http://127.0.0.1:50124/oauth/callback?state=" + state + "&code=a",
        "https://127.0.0.1:50123/oauth/callback?state=" + state + "&code=a",
        "http://user:pw@127.0.0.1:50123/oauth/callback?state=" + state + "&code=a",
        "http://127.0.0.1:50123/oauth/callback/?state=" + state + "&code=a",
        redirect + "?state=" + state + "&code=%zz",
        redirect + "?state=" + state + "&code=%FF",
    };
    for (const auto& callback : refused) {
        try {
            (void)GmailOAuth::callbackCode(callback, redirect, state);
            ADD_FAILURE() << callback;
        } catch (const InternError& error) {
            EXPECT_EQ(error.kind(), InternError::Case::signInRequired) << callback;
        }
    }
}

TEST_F(GmailOAuthTest, TokenAnswerTable) {
    // Stands for the tokens held before a refresh; an answer may lean on them for its refresh
    // token and scope.
    const GmailTokens previous{"old", "r0", Date{1}, scope};
    EXPECT_EQ(GmailOAuth::tokensFromAnswer(answer(), now, std::nullopt), (GmailTokens{"a1", "r1", now + 3600, scope}));
    // The lifetime must be a number above zero, so 0, -5, "60" and true are refused. The token
    // type is compared without case. The entries that append token_type repeat the key, and the
    // later value counts, which is why mac is refused although Bearer comes first.
    const struct {
        std::string body;
        // Earlier tokens fill in a refresh token that is absent or not a string, but an empty
        // string is refused even with them. They also fill in a scope that is absent or null. A
        // scope that is present may repeat the expected one but may not add another.
        bool withPrevious;
        bool accepted;
    } cases[] = {
        {answer("", ""), false, false},
        {answer("", ""), true, true},
        {answer("\"\""), true, false},
        {answer("7"), true, true},
        {answer("7"), false, false},
        {answer("\"r1\"", ",\"token_type\":\"BEARER\""), false, true},
        {answer("\"r1\"", ",\"token_type\":\"mac\""), false, false},
        {R"({"access_token":"a","refresh_token":"r","expires_in":0,"token_type":"bearer","scope":")" + scope + "\"}",
         false, false},
        {R"({"access_token":"a","refresh_token":"r","expires_in":-5,"token_type":"bearer","scope":")" + scope + "\"}",
         false, false},
        {R"({"access_token":"a","refresh_token":"r","expires_in":"60","token_type":"bearer","scope":")" + scope + "\"}",
         false, false},
        {R"({"access_token":"a","refresh_token":"r","expires_in":true,"token_type":"bearer","scope":")" + scope + "\"}",
         false, false},
        {R"({"access_token":"","refresh_token":"r","expires_in":5,"token_type":"bearer","scope":")" + scope + "\"}",
         false, false},
        {R"({"access_token":"a","refresh_token":"r","expires_in":5,"token_type":"bearer","scope":")" + scope + " " +
             scope + "\"}",
         false, true},
        {R"({"access_token":"a","refresh_token":"r","expires_in":5,"token_type":"bearer","scope":")" + scope +
             " openid\"}",
         false, false},
        {R"({"access_token":"a","refresh_token":"r","expires_in":5,"token_type":"bearer"})", false, false},
        {R"({"access_token":"a","refresh_token":"r","expires_in":5,"token_type":"bearer"})", true, true},
        {R"({"access_token":"a","refresh_token":"r","expires_in":5,"token_type":"bearer","scope":null})", true, true},
        {"[1]", false, false},
    };
    for (const auto& c : cases) {
        const auto prior = c.withPrevious ? std::optional<GmailTokens>(previous) : std::nullopt;
        if (c.accepted) {
            EXPECT_NO_THROW((void)GmailOAuth::tokensFromAnswer(c.body, now, prior)) << c.body;
        } else {
            try {
                (void)GmailOAuth::tokensFromAnswer(c.body, now, prior);
                ADD_FAILURE() << c.body;
            } catch (const InternError& error) {
                EXPECT_EQ(error.kind(), InternError::Case::signInRequired) << c.body;
            }
        }
    }
    EXPECT_EQ(GmailOAuth::tokensFromAnswer(answer("", ""), now, previous).refreshToken, "r0");
    // Text that is not JSON raises a decoding error, while valid JSON of the wrong shape, such as
    // [1] above, asks for a new sign-in.
    EXPECT_THROW((void)GmailOAuth::tokensFromAnswer("{not json", now, previous), InternDecodingError);
}

TEST_F(GmailOAuthTest, FormBodyIsSortedAndEncoded) {
    // Pairs are ordered by name. A space is written as %20, and a literal plus must become %2B,
    // since form decoding reads a bare plus as a space.
    EXPECT_EQ(GmailOAuth::formBody({{"redirect_uri", redirect}, {"code", "a b+c"}, {"client_id", "id"}}),
              "client_id=id&code=a%20b%2Bc&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123%2Foauth%2Fcallback");
}

TEST_F(GmailOAuthTest, SignInStoresTheExchangedTokens) {
    auto oauth = make("client-1", "secret");
    auto receiver = std::make_shared<ManualLoopbackReceiver>();
    std::string opened;
    bool finished = false;
    std::exception_ptr failure;
    // The opener calls done at once, so the whole browser step ends inside the receiver's ready
    // call.
    oauth->signIn(
        receiver, [&](const std::string& url, InternFinished done) { opened = url, done(nullptr); },
        [&](std::exception_ptr f) { finished = true, failure = f; });
    EXPECT_TRUE(oauth->signingIn());
    receiver->ready(redirect);
    ASSERT_FALSE(opened.empty());
    const auto items = InternURL::queryItems(opened.substr(opened.find('?') + 1)).value();
    std::string state;
    // The state is made inside signIn, so the opened URL is where the test can learn it.
    for (const auto& item : items)
        if (item.name == "state") state = *item.value;
    // A second sign-in is refused without touching the receiver.
    std::exception_ptr second;
    oauth->signIn(
        receiver, [](auto, auto) {}, [&](std::exception_ptr f) { second = f; });
    EXPECT_EQ(caseOf(second), InternError::Case::invalid);
    EXPECT_EQ(receiver->starts, 1);

    receiver->callback(redirect + "?code=the-code&state=" + state);
    ASSERT_EQ(transport->sent.size(), 1u);
    const auto& request = transport->sent[0].request;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://oauth2.googleapis.com/token");
    EXPECT_EQ(request.timeout, 30);
    // The code verifier is not known here, so the body is matched from both ends around it.
    EXPECT_TRUE(request.body.starts_with("client_id=client-1&client_secret=secret&code=the-code&code_verifier="));
    EXPECT_TRUE(request.body.ends_with(
        "&grant_type=authorization_code&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123%2Foauth%2Fcallback"));
    transport->answer(200, answer());
    EXPECT_TRUE(finished);
    EXPECT_FALSE(failure);
    EXPECT_FALSE(oauth->signingIn());
    EXPECT_EQ(receiver->stops, 1);
    // The expiry is absolute: the clock's 1000 plus the 3600 seconds in the answer gives 4600.
    EXPECT_EQ(vault->load(), (GmailTokens{"a1", "r1", now + 3600, scope}));
    EXPECT_TRUE(oauth->connected());
}

// Cuts out the text between state= and the next &, or up to the end if none follows. The URL must
// contain state=. The value is not decoded, so it can go straight back into a callback URL.
std::string stateOf(const std::string& url) {
    const auto at = url.find("state=") + 6;
    return url.substr(at, url.find('&', at) - at);
}

TEST_F(GmailOAuthTest, EveryFailureResetsTheFlagAndStopsTheListener) {
    auto oauth = make();
    // All attempts share one client, so each also depends on the one before it having cleared the
    // flag; otherwise signIn would be refused as already running.
    const auto attempt = [&](auto&& drive) {
        auto receiver = std::make_shared<ManualLoopbackReceiver>();
        std::exception_ptr failure;
        bool finished = false;
        std::string opened;
        oauth->signIn(
            receiver, [&](const std::string& url, InternFinished done) { opened = url, done(nullptr); },
            [&](std::exception_ptr f) { finished = true, failure = f; });
        // opened is passed by reference while still empty; it is filled when drive calls ready, so
        // drive can read the state from it afterwards.
        drive(*receiver, opened);
        EXPECT_TRUE(finished);
        EXPECT_TRUE(failure);
        EXPECT_FALSE(oauth->signingIn());
        // At least one stop, not exactly one, because the first attempt below calls stop itself.
        EXPECT_GE(receiver->stops, 1);
        return failure;
    };
    // A receiver that stops before any redirect arrives is reported as a timeout.
    EXPECT_EQ(caseOf(attempt([](ManualLoopbackReceiver& r, const std::string&) { r.stop(); })),
              InternError::Case::timedOut);
    // The redirect breaks the rules for loopback addresses, so the sign-in fails before a browser
    // is opened.
    EXPECT_EQ(caseOf(attempt(
                  [](ManualLoopbackReceiver& r, const std::string&) { r.ready("http://localhost:1/oauth/callback"); })),
              InternError::Case::invalid);
    EXPECT_EQ(caseOf(attempt([](ManualLoopbackReceiver& r, const std::string&) {
                  r.ready(redirect);
                  r.callback(redirect + "?code=x&state=wrong");
              })),
              InternError::Case::signInRequired);
    EXPECT_EQ(caseOf(attempt([&](ManualLoopbackReceiver& r, const std::string& opened) {
                  r.ready(redirect);
                  r.callback(redirect + "?code=x&state=" + stateOf(opened));
                  // The status decides: a 500 is refused although its body is a complete token
                  // answer.
                  transport->answer(500, answer());
              })),
              InternError::Case::signInRequired);
    EXPECT_EQ(caseOf(attempt([&](ManualLoopbackReceiver& r, const std::string& opened) {
                  r.ready(redirect);
                  r.callback(redirect + "?code=x&state=" + stateOf(opened));
                  // A first sign-in has no earlier tokens to supply the missing refresh token.
                  transport->answer(200, answer("", ""));
              })),
              InternError::Case::signInRequired);
    // Here the exchange itself succeeds and the vault is what fails, which must still end the
    // attempt like the others.
    vault->failing = true;
    EXPECT_EQ(caseOf(attempt([&](ManualLoopbackReceiver& r, const std::string& opened) {
                  r.ready(redirect);
                  r.callback(redirect + "?code=x&state=" + stateOf(opened));
                  transport->answer(200, answer());
              })),
              InternError::Case::signInRequired);
    vault->failing = false;
    EXPECT_FALSE(vault->stored);
}

TEST_F(GmailOAuthTest, DisconnectDuringTheExchangeDropsTheTokens) {
    auto oauth = make();
    auto receiver = std::make_shared<ManualLoopbackReceiver>();
    std::string opened;
    std::exception_ptr failure;
    oauth->signIn(
        receiver, [&](const std::string& url, InternFinished done) { opened = url, done(nullptr); },
        [&](std::exception_ptr f) { failure = f; });
    receiver->ready(redirect);
    receiver->callback(redirect + "?code=c&state=" + stateOf(opened));
    // The token request is already on its way. Its late answer must end as a cancellation and must
    // not reach the vault, or the account would be connected again after the user left it.
    oauth->disconnect();
    transport->answer(200, answer());
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), InternCancellation);
    EXPECT_FALSE(vault->stored);
    EXPECT_EQ(oauth->generation(), 1);
}

TEST_F(GmailOAuthTest, CancelledCallerAfterTheBrowserStep) {
    auto oauth = make();
    auto receiver = std::make_shared<ManualLoopbackReceiver>();
    std::stop_source cancel;
    std::exception_ptr failure;
    // The stop is requested before done, so the client finds it when the browser step returns and
    // does not begin to wait for a callback.
    oauth->signIn(
        receiver, [&](const std::string&, InternFinished done) { cancel.request_stop(), done(nullptr); },
        [&](std::exception_ptr f) { failure = f; }, cancel.get_token());
    receiver->ready(redirect);
    EXPECT_THROW(std::rethrow_exception(failure), InternCancellation);
    EXPECT_EQ(receiver->receives, 0);
}

TEST_F(GmailOAuthTest, RefreshMargin) {
    auto oauth = make();
    // 61 seconds left is served from the vault without a request, while exactly 60 already causes
    // a refresh.
    store(61);
    std::optional<std::string> token;
    oauth->accessToken([&](std::optional<std::string> t, std::exception_ptr) { token = t; });
    EXPECT_EQ(token, "stored");
    EXPECT_TRUE(transport->sent.empty());

    store(60);
    // Cleared so that the first call's token cannot satisfy the check on the second.
    token.reset();
    oauth->accessToken([&](std::optional<std::string> t, std::exception_ptr) { token = t; });
    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(transport->sent[0].request.body, "client_id=client-1&grant_type=refresh_token&refresh_token=r0");
    transport->answer(200, R"({"access_token":"a2","expires_in":10,"token_type":"bearer"})");
    // The new token is handed out although its 10 seconds are already inside the margin; the
    // margin applies to stored tokens.
    EXPECT_EQ(token, "a2");
    // The refresh keeps the stored refresh token and scope.
    EXPECT_EQ(vault->load(), (GmailTokens{"a2", "r0", now + 10, scope}));
}

TEST_F(GmailOAuthTest, AccessTokenRefusals) {
    auto oauth = make();
    // failure is a local that the callback writes by reference, so an answer has to be prepared
    // before ask is called; a later one would arrive after the local is gone.
    const auto ask = [&] {
        std::exception_ptr failure;
        oauth->accessToken([&](auto, std::exception_ptr f) { failure = f; });
        return failure;
    };
    EXPECT_EQ(caseOf(ask()), InternError::Case::signInRequired);
    // 600 seconds left rules out expiry as the reason: the token is refused because its scope is
    // wider than the one allowed.
    store(600, scope + " https://mail.google.com/");
    EXPECT_EQ(caseOf(ask()), InternError::Case::signInRequired);
    EXPECT_FALSE(oauth->connected());
    // 10 seconds left forces a refresh in each of the next three calls.
    store(10);
    transport->prepare(400, "{}");
    EXPECT_EQ(caseOf(ask()), InternError::Case::signInRequired);
    transport->prepare(200, "<html>");
    EXPECT_THROW(std::rethrow_exception(ask()), InternDecodingError);
    transport->prepareFailure(std::make_exception_ptr(InternTransportFailure("offline", false)));
    EXPECT_THROW(std::rethrow_exception(ask()), InternTransportFailure);
    // None of the failed refreshes wrote to the vault, so the stored tokens are still there for
    // another try.
    EXPECT_EQ(vault->saves, 0);
    // A vault that cannot be read asks for a new sign-in, and connected answers false instead of
    // throwing.
    vault->failing = true;
    EXPECT_EQ(caseOf(ask()), InternError::Case::signInRequired);
    EXPECT_FALSE(oauth->connected());
}

TEST_F(GmailOAuthTest, DisconnectDuringARefreshStoresNothing) {
    auto oauth = make();
    // 5 seconds left forces a refresh, whose request stays open until the answer below.
    store(5);
    std::exception_ptr failure;
    oauth->accessToken([&](auto, std::exception_ptr f) { failure = f; });
    oauth->disconnect();
    transport->answer(200, answer());
    EXPECT_THROW(std::rethrow_exception(failure), InternCancellation);
    EXPECT_FALSE(vault->stored);
}

} // namespace
} // namespace quillabode
