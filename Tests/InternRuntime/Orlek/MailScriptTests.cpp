#include "Orlek/ChildProcess.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/MailAssistant.hpp"
#include "Orlek/ScriptRunner.hpp"

#include "ScopedVariable.hpp"
#include "Support.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/SettingsStore.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::orlek;
using namespace quillabode::orlek::testing;
using quillabode::testing::ScopedVariable;
using quillabode::testing::TemporaryFolder;
using quillabode::testing::writeText;

namespace {

const std::filesystem::path resources = std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources";
constexpr const char* accessToken = "stand-in-access-7f3c";
constexpr const char* mailScope = "https://www.googleapis.com/auth/gmail.readonly";

/// The mail provider's stand-in (Tests/Support/mail-api-stand-in.py) on 127.0.0.1, knowing one access token.
class MailService {
public:
    explicit MailService(const std::filesystem::path& folder) {
        ChildLaunch launch{
            "/usr/bin/python3",
            {QUILLABODE_SOURCE_DIR "/Tests/Support/mail-api-stand-in.py", accessToken, QUILLABODE_TEST_DATA "/mail"},
            folder,
            currentEnvironment(),
            folder / "stand-in.log"};
        ChildProcess::Handlers handlers;
        handlers.output = [this](std::string bytes) {
            std::lock_guard lock(mutex_);
            output_ += bytes;
            changed_.notify_all();
        };
        handlers.ended = [this] {
            std::lock_guard lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        };
        std::string error;
        process_ = ChildProcess::launch(launch, std::move(handlers), error);
        if (!process_) return;
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60),
                          [this] { return ended_ || output_.find('\n') != std::string::npos; });
        if (output_.find('\n') != std::string::npos) port_ = std::atoi(output_.c_str());
    }
    ~MailService() {
        if (process_) process_->terminate();
    }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/gmail/v1/users/me/"; }

    /// One of the stand-in's own pages (/requests, /sent), read with Python's client.
    Json page(const std::string& path) const {
        const ScriptRun ran =
            runScript("/usr/bin/python3",
                      {"-c", "import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1]).read().decode())",
                       "http://127.0.0.1:" + std::to_string(port_) + path},
                      "work", 60);
        return parseJson(ran.out).value_or(Json());
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    bool ended_ = false;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

class MailScriptTest : public ::testing::Test {
protected:
    MailScriptTest()
        : service(home.path()), homeVariable("HOME", home.path().string()),
          apiVariable("INTERN_MAIL_API", service.base()),
          config(ConfigPaths::forHome(home.path()), suite, nullptr,
                 [](const std::string&) -> std::optional<std::string> { return std::nullopt; }) {}

    void writeToken(const std::string& account, const std::string& text) {
        writeText(home.path() / ".config/brindlemoor" / ("token-" + account + ".json"), text);
    }
    void writeGoodToken(const std::string& account = "work") {
        writeToken(account, std::string(R"({"access_token":")") + accessToken + R"(","refresh_token":"r1","scope":")" +
                                "https://www.googleapis.com/auth/calendar " + mailScope +
                                R"(","token_type":"Bearer","expiry_date":4102444800000})");
    }
    /// Runs the script with the runner's own limit, unless a test needs to see past it.
    ScriptRun run(const std::vector<std::string>& arguments, const std::string& account = "work", double limit = 30) {
        std::vector<std::string> all{(resources / "intern-brain/mail.mjs").string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runScript(nodeExecutable(), all, account, limit);
    }

    /// The intern's own mail loop with the shipped script and the real runner; the brain answers from a list, or
    /// by a function of the message it was asked.
    std::optional<Reply> answer(const std::string& question, std::function<std::string(const std::string&)> brain,
                                const std::string& account = "work") {
        MailAssistant assistant{MailAssistant::Services{
            [this](const std::string& name) { return config.mailPermission(name); },
            [this, brain](const std::string& message, MailAssistant::Answer done) {
                asked.push_back(message);
                done(brain(message));
            },
            [] {}, [] { return mailScript(resources); },
            [](std::vector<std::string> arguments, const std::string& name, std::function<void(ScriptRun)> done) {
                done(runScript(nodeExecutable(), arguments, name, 30));
            },
            [] { return std::string("2026-12-15T03:00:00Z"); }}};
        std::optional<Reply> result;
        int calls = 0;
        assistant.answer(question, account, [&](std::optional<Reply> reply) {
            ++calls;
            result = std::move(reply);
        });
        EXPECT_EQ(calls, 1);
        known = assistant.knownThreads();
        return result;
    }

    /// The JSON that followed the untrusted-data line of a message to the brain.
    static Json toolResult(const std::string& message) {
        const std::string prefix = std::string(MailAssistant::untrustedPrefix) + "\n";
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
        return parseJson(message.substr(prefix.size())).value_or(Json());
    }

    TemporaryFolder home;
    MailService service;
    ScopedVariable homeVariable;
    ScopedVariable apiVariable;
    MemorySettingsStore suite;
    Config config;
    std::vector<std::string> asked;
    std::set<std::string> known;
};

TEST(MailScript, IsFoundInTheApplicationsResourcesOnly) {
    EXPECT_EQ(mailScript(resources), resources / "intern-brain/mail.mjs");
    TemporaryFolder empty;
    EXPECT_EQ(mailScript(empty.path()), std::nullopt);
    EXPECT_EQ(mailScript(std::nullopt), std::nullopt);
}

TEST_F(MailScriptTest, ASearchAndThreadReadsGoThroughTheInternsMailLoop) {
    ASSERT_GT(service.port(), 0);
    writeGoodToken();
    std::deque<std::string> replies{
        R"({"say":"","show":"","mail":{"op":"search","query":"from:sender newer_than:7d"}})",
        R"({"say":"","show":"","mail":{"op":"thread","id":"nine"}})",
        R"({"say":"","show":"","mail":{"op":"thread","id":"long"}})",
        R"({"say":"Sender one wrote about lunch.","show":"1. Subject 0\n2. Subject 1"})"};
    const auto reply = answer("What did Sender write this week?", [&](const std::string&) {
        std::string next = replies.front();
        replies.pop_front();
        return next;
    });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->say, "Sender one wrote about lunch.");
    EXPECT_EQ(reply->show, "1. Subject 0\n2. Subject 1");
    EXPECT_TRUE(reply->actions.empty());
    ASSERT_EQ(asked.size(), 4u);

    // A search shows at most ten messages, though the service offered twelve.
    const Json found = toolResult(asked[1]);
    EXPECT_EQ(found["ok"], true);
    ASSERT_EQ(found["messages"].size(), 10u);
    EXPECT_EQ(found["result_size_estimate"], 12);
    const Json& first = found["messages"][0];
    EXPECT_EQ(first["thread_id"], "nine");
    EXPECT_EQ(first["from"], "Sender 0 <s0@example.com>");
    EXPECT_EQ(first["subject"], "Subject 0");
    EXPECT_EQ(first["snippet"], "Snippet 0");
    EXPECT_EQ(first["unread"], true);
    EXPECT_EQ(known.count("nine"), 1u);
    EXPECT_EQ(known.count("t9"), 1u);
    EXPECT_EQ(known.count("t10"), 0u);

    // A thread read gives its last eight messages.
    const Json nine = toolResult(asked[2]);
    EXPECT_EQ(nine["ok"], true);
    EXPECT_EQ(nine["message_count"], 9);
    ASSERT_EQ(nine["messages"].size(), 8u);
    EXPECT_EQ(nine["messages"][0]["id"], "m1");
    EXPECT_EQ(nine["messages"][7]["id"], "m8");
    EXPECT_EQ(nine["messages"][0]["body"], "message 1\n");

    // Bodies are cut to 5,000 characters.
    const Json longThread = toolResult(asked[3]);
    bool anyCut = false;
    for (const Json& message : longThread["messages"]) {
        const std::string body = message["body"];
        EXPECT_LE(body.size(), 5000u);
        anyCut = anyCut || message["body_truncated"] == true;
    }
    EXPECT_TRUE(anyCut);

    // The token travels only in the request to the service: never to the brain.
    for (const auto& message : asked)
        EXPECT_EQ(message.find(accessToken), std::string::npos);
}

TEST_F(MailScriptTest, AThreadNoSearchReturnedIsNeverRead) {
    ASSERT_GT(service.port(), 0);
    writeGoodToken();
    const auto reply = answer("Read thread eight", [](const std::string&) {
        return std::string(R"({"say":"","show":"","mail":{"op":"thread","id":"eight"}})");
    });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->show, "Try a fresh email search.");
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(MailScriptTest, ASignInWithoutUsableMailAccessGetsTheSignInAnswerNeverACrash) {
    ASSERT_GT(service.port(), 0);
    const std::string scope = std::string(R"(","scope":")") + mailScope + "\"";
    struct Case {
        const char* name;
        std::optional<std::string> token;
    };
    const std::vector<Case> cases{
        {"no token file", std::nullopt},
        {"not JSON", "{not json"},
        {"no access token", R"({"refresh_token":"r1)" + scope + "}"},
        {"expired", std::string(R"({"access_token":")") + accessToken + scope + R"(,"expiry_date":1000})"},
        {"expired by date",
         std::string(R"({"access_token":")") + accessToken + scope + R"(,"expiry":"2020-01-01T00:00:00Z"})"},
        {"refused by the service", R"({"access_token":"revoked)" + scope + "}"},
    };
    for (const auto& each : cases) {
        std::filesystem::remove(home.path() / ".config/brindlemoor/token-work.json");
        if (each.token) writeToken("work", *each.token);
        const ScriptRun ran = run({"search", "anything"});
        EXPECT_EQ(ran.status, 0) << each.name;
        EXPECT_EQ(parseJson(ran.out).value_or(Json()), (Json{{"ok", false}, {"error", "mail_sign_in_required"}}))
            << each.name << ": " << ran.out;
    }

    // Through the loop: the answer the intern gives for a sign-in that must be renewed.
    writeToken("work", std::string(R"({"access_token":"revoked)") + scope + "}");
    const auto reply = answer("Any mail from Ana?", [](const std::string&) {
        return std::string(R"({"say":"","show":"","mail":{"op":"search","query":"from:ana"}})");
    });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->say, "This account needs its Google mail connection refreshed.");
    EXPECT_EQ(reply->show, "Google mail needs sign-in again.\nYour calendar connection is separate.");
}

TEST_F(MailScriptTest, OtherFailuresAreReportedAsSuch) {
    ASSERT_GT(service.port(), 0);
    writeGoodToken();
    writeGoodToken("personal");
    EXPECT_EQ(parseJson(run({"thread", "missing"}).out).value_or(Json()),
              (Json{{"ok", false}, {"error", "not_found"}}));
    EXPECT_EQ(parseJson(run({"search"}).out).value_or(Json()), (Json{{"ok", false}, {"error", "usage"}}));
    EXPECT_EQ(parseJson(run({"send", "x"}).out).value_or(Json()), (Json{{"ok", false}, {"error", "usage"}}));
    const Json none = parseJson(run({"search", "nothing"}, "personal").out).value_or(Json());
    EXPECT_EQ(none["ok"], true);
    EXPECT_EQ(none["messages"], Json::array());
    {
        // Nothing listens there.
        ScopedVariable unreachable("INTERN_MAIL_API", "http://127.0.0.1:1/gmail/v1/users/me/");
        EXPECT_EQ(parseJson(run({"search", "x"}).out).value_or(Json()),
                  (Json{{"ok", false}, {"error", "mail_unavailable"}}));
    }
}

TEST_F(MailScriptTest, AnEndlessOrDrippingBodyEndsTheLookupInTime) {
    ASSERT_GT(service.port(), 0);
    writeGoodToken();
    // A limit well past the script's own deadline: what ends the lookup must be the script.
    for (const char* thread : {"endless", "slow"}) {
        const ScriptRun ran = run({"thread", thread}, "work", 300);
        EXPECT_EQ(parseJson(ran.out).value_or(Json()), (Json{{"ok", false}, {"error", "mail_unavailable"}}))
            << thread << ": " << ran.out;
    }
    // The endless body was given up near the response limit, not read on.
    const Json sent = service.page("/sent");
    ASSERT_TRUE(sent.is_object()) << sent.dump();
    EXPECT_LT(sent["endless"].get<long long>(), 64LL * 1024 * 1024);
    EXPECT_LT(sent["slow"].get<long long>(), 250);
}

TEST_F(MailScriptTest, AnHtmlBodyWithoutEndingTagsIsReadWithinTheLimit) {
    ASSERT_GT(service.port(), 0);
    writeGoodToken();
    // 400 KB of "<" that never close: the runner's own 30 seconds are plenty for a clean-up in one pass.
    const Json read = parseJson(run({"thread", "html-trap"}).out).value_or(Json::object());
    ASSERT_EQ(read.value("ok", false), true) << read.dump();
    ASSERT_EQ(read["messages"].size(), 1u);
    const std::string body = read["messages"][0]["body"];
    EXPECT_EQ(body.rfind("Hello there\n<<<", 0), 0u) << body.substr(0, 40);
    EXPECT_EQ(read["messages"][0]["body_truncated"], true);
}

TEST_F(MailScriptTest, HtmlBodiesReadAsText) {
    ASSERT_GT(service.port(), 0);
    writeGoodToken();
    const Json kinds = parseJson(run({"thread", "kinds"}).out).value_or(Json::object());
    ASSERT_EQ(kinds.value("ok", false), true) << kinds.dump();
    std::vector<std::string> bodies;
    for (const Json& message : kinds["messages"])
        bodies.push_back(message["body"]);
    ASSERT_GE(bodies.size(), 2u);
    // Styles and scripts go, paragraph ends and breaks become lines, entities are read once.
    EXPECT_EQ(bodies[1], "Line one\nLine two\n&lt;b&gt;");
}

TEST_F(MailScriptTest, TheTokenIsReadOnlyFromAPlainFileOfBoundedSize) {
    ASSERT_GT(service.port(), 0);
    const auto folder = home.path() / ".config/brindlemoor";
    const auto file = folder / "token-work.json";
    const std::string good = std::string(R"({"access_token":")") + accessToken + R"(","scope":")" + mailScope + "\"}";
    writeText(folder / "kept.json", good);
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* error;
    };
    const std::vector<Case> cases{
        {"a link to a device that never ends", [&] { std::filesystem::create_symlink("/dev/zero", file); },
         "mail_sign_in_required"},
        {"a pipe nobody writes", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "mail_sign_in_required"},
        {"a folder", [&] { std::filesystem::create_directory(file); }, "mail_sign_in_required"},
        {"a file far larger than a token",
         [&] { writeText(file, std::string(R"({"padding":")") + std::string(100000, 'x') + "\"," + good.substr(1)); },
         "mail_sign_in_required"},
        // A token file kept elsewhere and linked in place still works.
        {"a link to a plain file", [&] { std::filesystem::create_symlink(folder / "kept.json", file); }, nullptr},
    };
    for (const auto& each : cases) {
        std::filesystem::remove_all(file);
        each.make();
        const Json answer = parseJson(run({"search", "anything"}).out).value_or(Json());
        if (each.error) {
            EXPECT_EQ(answer, (Json{{"ok", false}, {"error", each.error}})) << each.name;
        } else {
            EXPECT_EQ(answer["ok"], true) << each.name << ": " << answer.dump();
        }
    }
}

TEST_F(MailScriptTest, TheTokenGoesOnlyToTheProviderOrALoopbackStandIn) {
    ASSERT_GT(service.port(), 0);
    // No token is written: the address is refused before anything else is looked at. Every address here is on
    // this machine, so even a script that took one would send nothing away.
    const std::string port = std::to_string(service.port());
    for (const std::string& address : std::vector<std::string>{
             "https://127.0.0.2:1/gmail/v1/users/me/", "https://localhost:1/", "http://localhost:" + port + "/",
             "http://127.0.0.1.nip:" + port + "/", "http://user:secret@127.0.0.1:" + port + "/gmail/v1/users/me/",
             "ftp://127.0.0.1:" + port + "/", "127.0.0.1:" + port, "not an address"}) {
        ScopedVariable api("INTERN_MAIL_API", address);
        const Json answer = parseJson(run({"search", "anything"}).out).value_or(Json());
        EXPECT_EQ(answer["ok"], false) << address;
        EXPECT_EQ(answer["error"], "mail_api_refused") << address << ": " << answer.dump();
        EXPECT_NE(answer.value("message", "").find("INTERN_MAIL_API"), std::string::npos) << answer.dump();
    }
    EXPECT_EQ(service.page("/requests"), Json::array());
}

TEST_F(MailScriptTest, IdentifiersThatAreNotPlainAreNeverSent) {
    ASSERT_GT(service.port(), 0);
    writeGoodToken();
    for (const char* id : {"../messages/m0", "nine/..", "nine?format=raw", "nine#x", "ni%2Fne", "a b", "nin\xc4\x99"}) {
        EXPECT_EQ(parseJson(run({"thread", id}).out).value_or(Json()), (Json{{"ok", false}, {"error", "invalid_id"}}))
            << id;
    }
    EXPECT_EQ(service.page("/requests"), Json::array());

    // A search whose results name a message by a path is not followed.
    EXPECT_EQ(parseJson(run({"search", "bad-ids"}).out).value_or(Json()),
              (Json{{"ok", false}, {"error", "mail_unavailable"}}));
    for (const Json& path : service.page("/requests"))
        EXPECT_EQ(path.get<std::string>().find(".."), std::string::npos) << path;
}

} // namespace
