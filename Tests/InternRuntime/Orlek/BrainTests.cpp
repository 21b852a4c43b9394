#include "Orlek/Brain.hpp"

#include "Support.hpp"

#include "ManualScheduler.hpp"
#include "PostedActions.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <thread>

using namespace quillabode;
using namespace quillabode::orlek;
using namespace quillabode::orlek::testing;
using quillabode::testing::ManualScheduler;
using quillabode::testing::PostedActions;
using quillabode::testing::readText;
using quillabode::testing::TemporaryFolder;

namespace {

using Answer = std::optional<std::string>;

// Holds everything a brain is built from inside a temporary home folder. The order of the fields
// matters, since C++ builds them as declared: the configuration needs the home and the settings,
// and the log needs the configuration and the clock. Each test makes its brain as a local
// variable, so it is destroyed before the fixture's objects.
class BrainTest : public ::testing::Test {
protected:
    BrainTest()
        : config(ConfigPaths::forHome(home.path()), suite, nullptr,
                 [](const std::string&) -> std::optional<std::string> { return std::nullopt; }),
          log(config.logURL(), clock) {
        installStandIn("claude", config.claude());
        // The child runs in this folder and the launch fails without it, as the test that removes
        // the folder shows.
        std::filesystem::create_directories(folder());
    }

    std::filesystem::path folder() const { return config.root() / "brain"; }
    std::unique_ptr<Brain> make() {
        return std::make_unique<Brain>("You are a test.", config, log, clock, posted.poster());
    }

    /// Asks and waits for the answer on the test's main thread.
    Answer ask(Brain& brain, const std::string& question, double timeout = 40) {
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // a text. Without both, "no answer yet" and "answered with nothing" would look the same.
        std::optional<Answer> answer;
        brain.ask(question, timeout, [&](Answer text) { answer = std::move(text); });
        // One post may belong to an earlier question that this one pushed out, so the loop goes on
        // until this question's own callback has run.
        while (!answer) {
            if (!posted.waitAndRun(++expectedPosts)) {
                ADD_FAILURE() << "no answer to " << question;
                // A text that no case expects, so that a lost answer cannot pass for the nullopt
                // many tests want.
                return "(none)";
            }
        }
        return *answer;
    }
    std::vector<Json> calls() const { return recordedLines(folder() / "claude-calls.jsonl"); }
    std::string logText() const { return readText(config.logURL()); }

    TemporaryFolder home;
    MemorySettingsStore suite;
    Config config;
    ManualScheduler clock;
    InternLog log;
    PostedActions posted;
    // The running total of posts waited for in this test, not a count per question. A test that
    // waits by itself must raise it too, or the next ask would wait for a post that has already
    // happened.
    std::size_t expectedPosts = 0;
};

TEST_F(BrainTest, StartsTheToolWithItsCommandLineFolderAndEnvironment) {
    ::setenv("ELEVENLABS_API_KEY", "secret-key", 1);
    ::setenv("SHELL_THING", "x", 1);
    // The two variables set above are in the test's own environment when the child starts, so the
    // check of names below would find them if they were passed on.
    auto brain = make();
    EXPECT_EQ(ask(*brain, "answer:hello there"), "hello there");
    ::unsetenv("ELEVENLABS_API_KEY");
    ::unsetenv("SHELL_THING");
    ASSERT_EQ(calls().size(), 1u);
    const auto call = calls()[0];
    EXPECT_EQ(call["argv"].get<std::vector<std::string>>(),
              (std::vector<std::string>{"-p", "--input-format", "stream-json", "--output-format", "stream-json",
                                        "--verbose", "--model", "sonnet", "--effort", "low", "--setting-sources", "",
                                        "--tools", "", "--strict-mcp-config", "--system-prompt", "You are a test."}));
    EXPECT_EQ(call["cwd"], folder().string());
    const auto& env = call["env"];
    EXPECT_EQ(env["HOME"], home.path().string());
    EXPECT_EQ(env["PWD"], folder().string());
    EXPECT_EQ(env["TERM"], "dumb");
    EXPECT_EQ(env["MAX_THINKING_TOKENS"], "0");
    EXPECT_EQ(env["PATH"], (home.path() / ".nvm/versions/node/v22.21.1/bin").string() +
                               ":/usr/bin:/bin:/usr/local/bin:/opt/homebrew/bin");
    // The most the child may receive. A name may be missing, as LC_ALL is on many machines, but
    // any other name fails the test.
    const std::set<std::string> allowed{"HOME",
                                        "USER",
                                        "LOGNAME",
                                        "TMPDIR",
                                        "LANG",
                                        "LC_ALL",
                                        "HTTP_PROXY",
                                        "HTTPS_PROXY",
                                        "NO_PROXY",
                                        "SSL_CERT_FILE",
                                        "NODE_EXTRA_CA_CERTS",
                                        "PWD",
                                        "TERM",
                                        "PATH",
                                        "MAX_THINKING_TOKENS"};
    for (const auto& [name, value] : env.items())
        EXPECT_TRUE(allowed.count(name)) << name;
    EXPECT_EQ(readText(folder() / "stderr.log"), "stand-in started\n");
    const auto pid = call["pid"].get<int>();
    EXPECT_NE(logText().find("Z brain started pid=" + std::to_string(pid) + " (sonnet, effort low)\n"),
              std::string::npos);
}

TEST_F(BrainTest, ModelAndEffortComeFromTheSuiteAtEachLaunch) {
    suite.setString("model", "opus");
    suite.setString("effort", "medium");
    auto brain = make();
    EXPECT_EQ(ask(*brain, "answer:x"), "x");
    const auto call = calls().at(0);
    const auto argv = call["argv"].get<std::vector<std::string>>();
    // Positions in the recorded arguments, which leave out the program's name: 7 follows "--model"
    // at 6, and 9 follows "--effort" at 8.
    EXPECT_EQ(argv[7], "opus");
    EXPECT_EQ(argv[9], "medium");
    // The default low effort sets this variable to 0; at medium it must be missing, not merely
    // different.
    EXPECT_FALSE(call["env"].contains("MAX_THINKING_TOKENS"));
}

TEST_F(BrainTest, TimeLimitFollowsTheEffort) {
    // The last effort is unknown and gets the 40 seconds of the default, yet it is still handed to
    // the tool unchanged.
    const std::pair<const char*, double> cases[] = {{"low", 40},    {"medium", 60}, {"high", 90},
                                                    {"xhigh", 120}, {"max", 150},   {"turbo", 40}};
    EXPECT_EQ(brainTimeout(config), 40);
    for (const auto& [effort, seconds] : cases) {
        suite.setString("effort", effort);
        EXPECT_EQ(brainTimeout(config), seconds) << effort;
        EXPECT_EQ(brainLaunch(config, "p", {}).arguments[9], effort);
    }
}

TEST_F(BrainTest, AnswersByTheResultLine) {
    auto brain = make();
    // A turn without a usable text answers nullopt at once instead of leaving the question to its
    // time limit. Colons and quotes within the answer must come through whole.
    const std::pair<const char*, Answer> cases[] = {
        {"empty", std::nullopt},
        {"null", std::nullopt},
        {"number", std::nullopt},
        {"garbage:kept", "kept"},
        {"split:whole line", "whole line"},
        {"answer:a:b {\"c\"}", "a:b {\"c\"}"},
    };
    for (const auto& [question, expected] : cases)
        EXPECT_EQ(ask(*brain, question), expected) << question;
    // One child served every question.
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(BrainTest, ANewQuestionAnswersTheWaitingOneWithNothingAndGetsItsOwnAnswer) {
    auto brain = make();
    std::optional<Answer> first;
    // The first question's result comes after the second was asked; it must not answer the second.
    brain->ask("delay:300:first", 40, [&](Answer text) { first = std::move(text); });
    // Two posts arrive here: first the nullopt for the pushed-out question, then this one's
    // answer. The helper's loop takes both.
    EXPECT_EQ(ask(*brain, "answer:second"), "second");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, std::nullopt);
    // A further question shows that the late result was used up once and did not shift the later
    // answers by one.
    EXPECT_EQ(ask(*brain, "answer:third"), "third");
}

TEST_F(BrainTest, ASecondResultWithNobodyWaitingIsIgnored) {
    auto brain = make();
    // The turn's second result comes when no question is open. If it were kept, the next question
    // would get "B" instead of "C".
    EXPECT_EQ(ask(*brain, "two:A:B"), "A");
    EXPECT_EQ(ask(*brain, "answer:C"), "C");
}

TEST_F(BrainTest, TheTimeLimitEndsTheWaitAndTheChild) {
    auto brain = make();
    std::optional<Answer> answer;
    brain->ask("silent", 40, [&](Answer text) { answer = std::move(text); });
    // Wait until the child has taken the question before moving time.
    for (int i = 0; i < 600 && recordedLines(folder() / "claude-questions.jsonl").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // One second short of the 40 given to ask, so nothing may have been answered yet.
    clock.advance(39);
    EXPECT_FALSE(answer.has_value());
    clock.advance(1);
    ASSERT_TRUE(posted.waitAndRun(++expectedPosts));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
    // A late result of the timed-out child can never answer a later question: that child is gone.
    EXPECT_FALSE(brain->pid().has_value());
    EXPECT_EQ(ask(*brain, "answer:fresh"), "fresh");
    // One launch for the timed-out question and one for the fresh one, since the first child was
    // ended.
    EXPECT_EQ(calls().size(), 2u);
}

TEST_F(BrainTest, AChildThatDiesAnswersNothingAtOnceAndTheNextQuestionStartsAnother) {
    auto brain = make();
    // The clock is not moved, so this nullopt must come from noticing the child's end, not from
    // the time limit.
    EXPECT_EQ(ask(*brain, "die"), std::nullopt);
    EXPECT_EQ(ask(*brain, "answer:again"), "again");
    EXPECT_EQ(calls().size(), 2u);
    // The error file holds the latest child's output only.
    EXPECT_EQ(readText(folder() / "stderr.log"), "stand-in started\n");
}

TEST_F(BrainTest, WritingToADeadChildIsAFailureNotADeath) {
    auto brain = make();
    EXPECT_EQ(ask(*brain, "die"), std::nullopt);
    // No new child can start, so the question goes to the dead one's pipe.
    std::filesystem::remove(config.claude());
    // Writing to a pipe whose reader is gone raises SIGPIPE, which by default ends the whole
    // process. The test can reach its next line only if the write comes back as an ordinary error.
    EXPECT_EQ(ask(*brain, "answer:x"), std::nullopt);
    EXPECT_NE(logText().find("Z brain failed to start: "), std::string::npos);
}

TEST_F(BrainTest, WithoutTheToolAQuestionGetsNothingAtOnce) {
    std::filesystem::remove(config.claude());
    auto brain = make();
    // A failed start is logged and does not throw, and the question after it tries again and gets
    // nothing.
    brain->start();
    EXPECT_EQ(ask(*brain, "answer:x"), std::nullopt);
    EXPECT_NE(logText().find("Z brain failed to start: " + config.claude().string()), std::string::npos);
    // Now the reverse: the tool is back but its working folder is gone, and that alone must make
    // the launch fail.
    std::filesystem::remove_all(folder());
    installStandIn("claude", config.claude());
    EXPECT_EQ(ask(*brain, "answer:x"), std::nullopt);
}

TEST_F(BrainTest, StopEndsTheChildAndTheWaitingQuestion) {
    auto brain = make();
    // Stopping before anything was started must do nothing and must not prevent a later start.
    brain->stop();
    brain->start();
    const auto pid = brain->pid();
    ASSERT_TRUE(pid.has_value());
    // Let the child get going before it is stopped, so its record is there to count.
    for (int i = 0; i < 600 && calls().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::optional<Answer> answer;
    brain->ask("silent", 40, [&](Answer text) { answer = std::move(text); });
    brain->stop();
    // Stopping answers the open question through the same queue, so its callback runs here and not
    // inside stop.
    ASSERT_TRUE(posted.waitAndRun(++expectedPosts));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_FALSE(brain->pid().has_value());
    // A time limit armed before the stop finds nothing to do.
    clock.advance(60);
    // Zero posts means the old limit did not answer the question a second time.
    EXPECT_EQ(posted.runPending(), 0u);
    EXPECT_EQ(ask(*brain, "answer:new"), "new");
    EXPECT_EQ(calls().size(), 2u);
}

TEST(StreamJson, QuestionLinesAreCompactJson) {
    // The newline inside the question is escaped, so the only real one ends the message. The child
    // reads one message per line, and a raw newline would split it.
    EXPECT_EQ(encodeQuestion("hi \"you\"\n"),
              std::string(R"({"type":"user","message":{"role":"user","content":"hi \"you\"\n"}})") + "\n");
    // A lone 0xff is not valid UTF-8 and cannot be written as JSON, so there is no line to send.
    EXPECT_EQ(encodeQuestion("\xff"), std::nullopt);
}

TEST(StreamJson, LinesAreReadOnlyWhenTheyEndATurn) {
    // The first field tells whether the turn is over, the second holds its text. A result that is
    // missing or not a string still ends the turn, so a waiting question is released. An empty
    // string stays distinct from no text, and anything after the object makes the line unreadable.
    const std::pair<const char*, StreamLine> cases[] = {
        {R"({"type":"result","result":"ok"})", {true, "ok"}},
        {R"({"type":"result","result":""})", {true, ""}},
        {R"({"type":"result"})", {true, std::nullopt}},
        {R"({"type":"result","result":null})", {true, std::nullopt}},
        {R"({"type":"result","result":["x"]})", {true, std::nullopt}},
        {R"({"type":"assistant","result":"no"})", {false, std::nullopt}},
        {R"({"type":["result"]})", {false, std::nullopt}},
        {R"(["result"])", {false, std::nullopt}},
        {"", {false, std::nullopt}},
        {R"({"type":"result","result":"x"} trailing)", {false, std::nullopt}},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(readStreamLine(line), expected) << line;
}

TEST(StreamJson, LineBufferKeepsPartialLinesAcrossReads) {
    LineBuffer buffer;
    buffer.append("ab");
    EXPECT_EQ(buffer.next(), std::nullopt);
    // This completes the waiting "ab", adds a full line and an empty one, and leaves "f" without
    // its newline. The empty line is returned as "", which differs from the nullopt for "no full
    // line yet".
    buffer.append("c\nde\n\nf");
    EXPECT_EQ(buffer.next(), "abc");
    EXPECT_EQ(buffer.next(), "de");
    EXPECT_EQ(buffer.next(), "");
    EXPECT_EQ(buffer.next(), std::nullopt);
    EXPECT_EQ(buffer.pending(), 1u);
    for (int i = 0; i < 1000; ++i)
        buffer.append("x");
    buffer.append("\n");
    // The "f" left over from before plus the 1000 added one by one.
    EXPECT_EQ(buffer.next()->size(), 1001u);
    buffer.clear();
    EXPECT_EQ(buffer.pending(), 0u);
}

} // namespace
