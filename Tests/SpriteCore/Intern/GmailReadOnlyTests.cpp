/*
 * Tests the read-only Gmail client, which searches messages and reads a single thread, against
 * recording transports. A test prepares an answer, calls search or read, and then looks at the
 * result, the failure or the recorded request. Each of these helpers builds a new client over the
 * fixture's shared vault and transports, so stored tokens and recorded requests carry over between
 * calls in one test. The cases pin down the limits on queries, ids, hits, messages and text, and
 * show which refusals come before a request is sent.
 */
#include "FakeMailServices.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Intern/GmailReadOnly.hpp"
#include "Intern/InternError.hpp"
#include "PostedActions.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quillabode {
namespace {

using testing::MemoryTokenVault;
using testing::RecordingMailTransport;

// A file that cannot be opened gives an empty string, so a missing fixture shows up later, as a
// failed decode in the test that uses it.
std::string fixture(const std::string& name) {
    std::ifstream file(std::string(QUILLABODE_TEST_DATA) + "/mail/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Needs a non-null pointer. An exception of another type fails the test, and unsupported is then
// only a value to return.
InternError::Case readOnlyCaseOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const InternError& error) {
        return error.kind();
    } catch (...) {
    }
    ADD_FAILURE() << "not an InternError";
    return InternError::Case::unsupported;
}

class GmailReadOnlyTest : public ::testing::Test {
protected:
    // The client's clock stands at 0 and the token expires at 1e9, so it is far outside the
    // refresh margin and tok is used as it is.
    void SetUp() override { vault->save(GmailTokens{"tok", "ref", Date{1e9}, GmailConfiguration::scope}); }
    std::shared_ptr<GmailReadOnly> make(std::shared_ptr<SerialQueue> worker = nullptr, MainThread::Poster toMain = {}) {
        auto oauth =
            std::make_shared<GmailOAuth>("client", std::nullopt, vault, tokenTransport, [] { return Date{0}; });
        return std::make_shared<GmailReadOnly>(oauth, transport, "https://mail.test/gmail/v1/users/me/", worker,
                                               toMain);
    }
    std::pair<std::optional<std::vector<InternMailHit>>, std::exception_ptr> search(const std::string& query) {
        std::pair<std::optional<std::vector<InternMailHit>>, std::exception_ptr> result;
        // The result is returned right after this call, so the callback must already have run:
        // without a worker or poster and with an answer prepared, everything finishes on this
        // thread.
        make()->search(query, [&](auto hits, std::exception_ptr f) { result = {std::move(hits), f}; });
        return result;
    }
    std::pair<std::optional<InternMailThread>, std::exception_ptr> read(const std::string& id) {
        std::pair<std::optional<InternMailThread>, std::exception_ptr> result;
        make()->readThread(id, [&](auto thread, std::exception_ptr f) { result = {std::move(thread), f}; });
        return result;
    }

    std::shared_ptr<MemoryTokenVault> vault = std::make_shared<MemoryTokenVault>();
    // Token requests have their own transport, so the other one records mail requests alone.
    std::shared_ptr<RecordingMailTransport> tokenTransport = std::make_shared<RecordingMailTransport>();
    std::shared_ptr<RecordingMailTransport> transport = std::make_shared<RecordingMailTransport>();
};

TEST_F(GmailReadOnlyTest, SearchRequestAndHits) {
    std::string hits = R"({"messages":[)";
    // Fifteen hits come back although the request asks for ten. The client cuts the list itself
    // and keeps the first ones, m0 to m9.
    for (int i = 0; i < 15; ++i)
        hits += std::string(i ? "," : "") + R"({"id":"m)" + std::to_string(i) + R"(","threadId":"t"})";
    hits += R"(],"resultSizeEstimate":15})";
    transport->prepare(200, hits);
    // The part before the q's is 25 characters, so the query has 499 and is accepted; 501 is
    // refused in the next test. The leading spaces are sent, not trimmed.
    const std::string query = "  from:ann subject:\"a+b\" " + std::string(474, 'q');
    const auto [found, failure] = search(query);
    ASSERT_FALSE(failure);
    ASSERT_EQ(found->size(), 10u);
    EXPECT_EQ(found->back(), (InternMailHit{"m9", "t", ""}));
    const auto& request = transport->sent.at(0).request;
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.timeout, 30);
    EXPECT_TRUE(request.url.starts_with(
        "https://mail.test/gmail/v1/users/me/messages?q=%20%20from%3Aann%20subject%3A%22a%2Bb%22%20qqq"));
    EXPECT_TRUE(request.url.ends_with("&maxResults=10"));
    EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer tok"}}));

    // An answer without a messages field means no hits, not an error.
    transport->prepare(200, R"({"resultSizeEstimate":0})");
    EXPECT_EQ(search("x").first, std::vector<InternMailHit>{});
}

TEST_F(GmailReadOnlyTest, SearchRefusalsAndStatuses) {
    // A query of whitespace alone counts as empty. These refusals come before a request is made.
    for (const std::string& query : {std::string(" \n\t "), std::string(), std::string(501, 'q')}) {
        EXPECT_EQ(readOnlyCaseOf(search(query).second), InternError::Case::invalid);
    }
    EXPECT_TRUE(transport->sent.empty());
    transport->prepare(401, "{}");
    EXPECT_EQ(readOnlyCaseOf(search("x").second), InternError::Case::signInRequired);
    // A 401 is not retried.
    EXPECT_EQ(transport->sent.size(), 1u);
    transport->prepare(403, "{}");
    EXPECT_EQ(readOnlyCaseOf(search("x").second), InternError::Case::signInRequired);
    transport->prepare(500, "{}");
    EXPECT_EQ(readOnlyCaseOf(search("x").second), InternError::Case::transport);
    // One byte over the limit is a transport error, whatever the body holds.
    transport->prepare(200, std::string(InternHTTPTransport::maxBodyBytes + 1, ' '));
    EXPECT_EQ(readOnlyCaseOf(search("x").second), InternError::Case::transport);
    // The hit has no threadId, which is a decoding error rather than a hit to skip.
    transport->prepare(200, R"({"messages":[{"id":"m"}]})");
    EXPECT_THROW(std::rethrow_exception(search("x").second), InternDecodingError);
    vault->clear();
    EXPECT_EQ(readOnlyCaseOf(search("x").second), InternError::Case::signInRequired);
    // The search with an empty vault sent nothing, so the count stays at the five answers prepared
    // above.
    EXPECT_EQ(transport->sent.size(), 5u);
}

TEST_F(GmailReadOnlyTest, ThreadIdentifiers) {
    // An id has 1 to 128 characters from ASCII letters, digits, hyphen and underscore. It becomes
    // part of the request path, where a slash or a space would change the URL.
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {"a b", false},
        {"a.b", false},
        {"a/b", false},
        {"caf\xc3\xa9", false},
        {"A-z_09", true},
    };
    for (const auto& [id, valid] : cases) {
        EXPECT_EQ(GmailReadOnly::validID(id), valid) << id;
        if (!valid) {
            EXPECT_EQ(readOnlyCaseOf(read(id).second), InternError::Case::invalid) << id;
        }
    }
    EXPECT_TRUE(transport->sent.empty());
}

TEST_F(GmailReadOnlyTest, MessagesOfEveryKind) {
    transport->prepare(200, fixture("thread-kinds.json"));
    const auto [thread, failure] = read("kinds");
    ASSERT_FALSE(failure);
    EXPECT_EQ(transport->sent.at(0).request.url, "https://mail.test/gmail/v1/users/me/threads/kinds?format=full");
    ASSERT_EQ(thread->messages.size(), 4u);
    EXPECT_FALSE(thread->truncated);
    EXPECT_EQ(thread->messages[0].text, "Plain words win.\nSee you at noon.\n");
    EXPECT_EQ(thread->messages[0].sender, "Ann Example <ann@example.com>");
    EXPECT_EQ(thread->messages[0].subject, "Lunch on Friday?");
    EXPECT_EQ(thread->messages[1].text, "Line one\nLine two\n&lt;b&gt;");
    EXPECT_EQ(thread->messages[2].text, "[Text encoding unavailable]");
    // A message without usable text keeps its place and its id, with an empty text.
    EXPECT_EQ(thread->messages[3].text, "");
    EXPECT_EQ(thread->messages[3].id, "m3");
}

TEST_F(GmailReadOnlyTest, ThreadLimits) {
    transport->prepare(200, fixture("thread-nine.json"));
    auto nine = read("nine").first.value();
    // Eight messages is the most a thread returns. The flag tells a cut thread from one that has
    // exactly eight, which the next case shows.
    EXPECT_TRUE(nine.truncated);
    ASSERT_EQ(nine.messages.size(), 8u);
    EXPECT_EQ(nine.messages.front().text, "message 1\n");

    transport->prepare(200, fixture("thread-eight.json"));
    auto eight = read("eight").first.value();
    EXPECT_FALSE(eight.truncated);
    EXPECT_EQ(eight.messages.size(), 8u);

    transport->prepare(200, fixture("thread-long.json"));
    auto cut = read("long").first.value();
    // Shortening the text of one message sets the flag too.
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.messages[1].text, std::string(5000, 'x'));

    const std::string longSubject = std::string(600, 's');
    transport->prepare(200, R"({"id":"h","messages":[{"id":"m","payload":{"headers":[{"name":"subject","value":")" +
                                longSubject + R"("}]}}]})");
    auto headers = read("h").first.value();
    // A subject cut from 600 to 500 characters does not set the flag, which speaks for messages
    // and their text. The lower-case header name is still found, and a missing sender gives an
    // empty string.
    EXPECT_FALSE(headers.truncated);
    EXPECT_EQ(headers.messages[0].subject, std::string(500, 's'));
    EXPECT_EQ(headers.messages[0].sender, "");
}

TEST_F(GmailReadOnlyTest, ThreadAnswersThatAreRefused) {
    // The answer must carry the id that was asked for; a different thread is treated as a
    // transport error.
    transport->prepare(200, R"({"id":"other","messages":[]})");
    EXPECT_EQ(readOnlyCaseOf(read("mine").second), InternError::Case::transport);
    // Unlike in a search, a missing messages field is an error here, and so is a message without a
    // payload.
    transport->prepare(200, R"({"id":"mine"})");
    EXPECT_THROW(std::rethrow_exception(read("mine").second), InternDecodingError);
    transport->prepare(200, R"({"id":"mine","messages":[{"id":"m"}]})");
    EXPECT_THROW(std::rethrow_exception(read("mine").second), InternDecodingError);
    // The status is judged before the body, so an empty body does not turn this into a decoding
    // error.
    transport->prepare(401, "");
    EXPECT_EQ(readOnlyCaseOf(read("mine").second), InternError::Case::signInRequired);
}

TEST_F(GmailReadOnlyTest, ThreadsAreReducedOffTheCallersThread) {
    auto worker = std::make_shared<SerialQueue>("mail-test");
    testing::PostedActions main;
    transport->prepare(200, fixture("thread-kinds.json"));
    std::optional<InternMailThread> thread;
    // The test's only handle to the client ends with this statement, so the pending read cannot
    // rely on the caller to keep the client alive.
    make(worker, main.poster())->readThread("kinds", [&](auto t, std::exception_ptr) { thread = std::move(t); });
    // The callback is posted to main and runs only inside waitAndRun, so this check does not race
    // with the worker, however fast it is.
    EXPECT_FALSE(thread);
    ASSERT_TRUE(main.waitAndRun(1));
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->messages.size(), 4u);
}

} // namespace
} // namespace quillabode
