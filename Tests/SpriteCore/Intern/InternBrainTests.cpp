/*
 * Checks how a command-line assistant is found, how its sign-in is judged, and how one message is
 * sent to it and its answer read. BrainLocator turns a home folder and an environment into a
 * location, and InternBrainRunner takes that location and runs the conversation in a temporary
 * folder of its own. Most tests put a recording executor in place of real processes, so they can
 * inspect the exact command and program the result. Later tests start a small shell script, or the
 * real tools when a folder of them is given. Tests that watch for leftover folders redirect
 * TMPDIR, which is shared by the whole process, so they must not overlap within one process.
 */
#include "Intern/InternBrain.hpp"
#include "Intern/InternError.hpp"

#include "Foundation/Json.hpp"
#include "TestSupport.hpp"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quillabode;
using quillabode::testing::readText;
using quillabode::testing::TemporaryFolder;
using quillabode::testing::writeText;

namespace {

/// Records each command; answers with a programmed result or error.
class RecordingExecutor final : public InternProcessExecuting {
public:
    // The default is an empty result, enough for tests that expect no command at all. A test
    // replaces it before the call to give output or to throw.
    std::function<InternProcessResult(const InternProcessCommand&)> answer = [](const InternProcessCommand&) {
        return InternProcessResult{};
    };
    // Grows by one with each call and is never cleared, so a size of 1 also proves that nothing
    // was run twice.
    std::vector<InternProcessCommand> commands;
    /// The mode of the working folder while the command ran, when it existed.
    std::optional<unsigned> folderMode;

    InternProcessResult execute(const InternProcessCommand& command, std::stop_token) override {
        // Recorded before the answer is asked for, so the command is kept even when the answer
        // throws.
        commands.push_back(command);
        struct stat info {};
        // The mode has to be read here, because the runner's folder is gone again by the time
        // reply returns. The mask keeps the permission bits and drops the file type, which leaves
        // a value such as 0700 to compare.
        if (::stat(command.workingDirectory.c_str(), &info) == 0) folderMode = info.st_mode & 07777;
        return answer(command);
    }
};

/// Points TMPDIR at a scratch folder for one test, so leftovers can be seen.
class ScratchTemp {
public:
    ScratchTemp() {
        // The old value is copied into a string because setenv may invalidate the pointer that
        // getenv returned. An unset variable leaves previous_ empty, which the destructor tells
        // apart from a variable set to an empty text.
        if (const char* old = std::getenv("TMPDIR")) previous_ = old;
        ::setenv("TMPDIR", folder_.path().c_str(), 1);
    }
    // Runs before the members are destroyed, so TMPDIR is put back while the scratch folder still
    // exists and never names a folder already removed.
    ~ScratchTemp() {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    const std::filesystem::path& path() const { return folder_.path(); }
    /// Entries left in the temporary folder whose name starts with the runner's prefix.
    std::vector<std::string> leftovers() const {
        // Entries with other names are passed over, so only folders made by the runner count. The
        // order is whatever the directory gives, which is enough for the checks for emptiness
        // here.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            if (entry.path().filename().string().starts_with(InternBrainRunner::folderPrefix))
                names.push_back(entry.path().filename().string());
        return names;
    }

private:
    TemporaryFolder folder_;
    std::optional<std::string> previous_;
};

// Gives a location the runner accepts as it stands; the refusal tests copy it and spoil one field
// at a time.
InternBrainLocation signedInClaude(std::string path = "/opt/claude") {
    return InternBrainLocation{InternBrainKind::claudeCode, std::move(path), InternBrainReadiness::signedIn, {}};
}

std::string resultLine(const std::string& text) {
    // Compact JSON escapes line breaks inside the text, so the result is one line whatever the
    // text holds. No line break is added at the end; callers that need one append it.
    return encodeJson(Json{{"type", "result"}, {"is_error", false}, {"result", text}}, JsonStyle::compact);
}

const std::vector<std::string> claudeSignInSteps = {
    "Open a terminal and run claude auth login with your subscription account.", "Then check the connection again."};

} // namespace

// The PATH holds an absolute entry, an empty one, the relative "bin" and the first entry again.
// The empty and relative entries are dropped, but the repeated one is asked about twice, since
// duplicates are not removed.
TEST(BrainLocator, TriesTheHomeFolderThenHomebrewThenAbsolutePathEntriesInOrder) {
    const auto executor = std::make_shared<RecordingExecutor>();
    std::vector<std::string> asked;
    // The predicate stands for the check on disk: it notes each path in the order asked and says
    // no to all of them, so locate has to walk the whole list.
    BrainLocator locator(
        "/Users/a", {{"PATH", "/usr/bin::bin:/usr/bin"}},
        [&](const std::string& path) {
            asked.push_back(path);
            return false;
        },
        executor);
    const auto location = locator.locate(InternBrainKind::claudeCode);
    EXPECT_EQ(asked, (std::vector<std::string>{"/Users/a/.local/bin/claude", "/opt/homebrew/bin/claude",
                                               "/usr/bin/claude", "/usr/bin/claude"}));
    EXPECT_EQ(location, (InternBrainLocation{InternBrainKind::claudeCode,
                                             std::nullopt,
                                             InternBrainReadiness::missing,
                                             {"In a terminal: curl -fsSL https://claude.ai/install.sh | bash",
                                              "Run claude once in a terminal and sign in with your subscription."}}));
    // With no program found there is nothing to ask for its status, so no command may be started.
    EXPECT_TRUE(executor->commands.empty());

    // Without a PATH the two fixed places remain, the home folder first.
    const BrainLocator noPath(
        "/h", {}, [](const std::string&) { return false; }, executor);
    EXPECT_EQ(noPath.candidates(InternBrainKind::codex),
              (std::vector<std::string>{"/h/.local/bin/codex", "/opt/homebrew/bin/codex"}));
    EXPECT_EQ(noPath.locate(InternBrainKind::codex).setupSteps,
              (std::vector<std::string>{"Install Codex from developers.openai.com/codex/cli.",
                                        "Open a terminal and run codex login."}));
}

TEST(BrainLocator, ReadsClaudeSignInFromItsStatusJson) {
    struct Case {
        const char* name;
        int status;
        std::string output;
        bool signedIn;
    };
    // Signed in needs all of these at once: exit status 0, a JSON object, loggedIn as a real
    // boolean true, and an authMethod of "oauth_token" or "claude.ai". An API key login counts as
    // not signed in, and a 1 or the text "true" is not converted.
    const std::vector<Case> cases = {
        {"oauth token", 0, R"({"loggedIn":true,"authMethod":"oauth_token"})", true},
        {"subscription", 0, R"({"loggedIn":true,"authMethod":"claude.ai","email":"a@b.c"})", true},
        {"logged out", 0, R"({"loggedIn":false,"authMethod":"oauth_token"})", false},
        {"api key", 0, R"({"loggedIn":true,"authMethod":"api_key"})", false},
        {"no method", 0, R"({"loggedIn":true})", false},
        {"method not a string", 0, R"({"loggedIn":true,"authMethod":1})", false},
        {"loggedIn as a string", 0, R"({"loggedIn":"true","authMethod":"oauth_token"})", false},
        {"exit 1", 1, R"({"loggedIn":true,"authMethod":"oauth_token"})", false},
        {"not JSON", 0, "Logged in", false},
        {"an array", 0, "[true]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto executor = std::make_shared<RecordingExecutor>();
        executor->answer = [&](const InternProcessCommand&) { return InternProcessResult{c.status, c.output, ""}; };
        BrainLocator locator(
            "/home/u", {{"PATH", "/usr/bin"}, {"GITHUB_TOKEN", "secret"}},
            [](const std::string& path) { return path == "/usr/bin/claude"; }, executor);
        // The program is found in the same way for each case, so only the status answer can change
        // the readiness. A bad answer lowers it to installed and never to missing.
        const auto location = locator.locate(InternBrainKind::claudeCode);
        EXPECT_EQ(location.executable, "/usr/bin/claude");
        if (c.signedIn) {
            EXPECT_EQ(location.readiness, InternBrainReadiness::signedIn);
            EXPECT_TRUE(location.setupSteps.empty());
        } else {
            EXPECT_EQ(location.readiness, InternBrainReadiness::installed);
            EXPECT_EQ(location.setupSteps, claudeSignInSteps);
        }
        ASSERT_EQ(executor->commands.size(), 1u);
        const auto& command = executor->commands[0];
        EXPECT_EQ(command.executable, "/usr/bin/claude");
        EXPECT_EQ(command.arguments, (std::vector<std::string>{"auth", "status"}));
        // The status command gets the filtered environment, so the GITHUB_TOKEN set above must not
        // reach it.
        EXPECT_EQ(command.environment, BrainLocator::safeEnvironment(locator.environment(), "/home/u"));
        EXPECT_EQ(command.workingDirectory, "/home/u");
        EXPECT_EQ(command.input, "");
        EXPECT_EQ(command.timeout, 15);
    }
}

TEST(BrainLocator, ReadsCodexSignInFromEitherStreamInAnyCase) {
    struct Case {
        int status;
        std::string output, error;
        bool signedIn;
    };
    // The two streams are joined, output first, and searched without regard to case. In the third
    // case neither half is enough alone, but "logged in " and "using chatgpt" together give the
    // phrase. A non-zero exit status wins over matching text, as the last case shows.
    const std::vector<Case> cases = {
        {0, "Logged in using ChatGPT\n", "", true},   {0, "", "LOGGED IN USING CHATGPT", true},
        {0, "logged in ", "using chatgpt", true}, // standard output followed by standard error
        {0, "Logged in using an API key", "", false}, {1, "Logged in using ChatGPT", "", false},
    };
    for (const auto& c : cases) {
        const auto executor = std::make_shared<RecordingExecutor>();
        executor->answer = [&](const InternProcessCommand&) {
            return InternProcessResult{c.status, c.output, c.error};
        };
        BrainLocator locator(
            "/home/u", {}, [](const std::string&) { return true; }, executor);
        const auto location = locator.locate(InternBrainKind::codex);
        EXPECT_EQ(location.readiness, c.signedIn ? InternBrainReadiness::signedIn : InternBrainReadiness::installed)
            << c.output << "|" << c.error;
        // The predicate says yes to every path, so the first candidate is taken, the one in the
        // home folder.
        EXPECT_EQ(location.executable, "/home/u/.local/bin/codex");
        EXPECT_EQ(executor->commands.at(0).arguments, (std::vector<std::string>{"login", "status"}));
        if (!c.signedIn) {
            EXPECT_EQ(location.setupSteps,
                      (std::vector<std::string>{"Open a terminal and run codex login with your subscription account.",
                                                "Then check the connection again."}));
        }
    }
}

TEST(BrainLocator, AStatusCommandThatFailsToRunMeansInstalled) {
    // Covers errors of two unrelated types, the project's own InternError and the
    // std::system_error of a program that cannot be started. Locate must catch both, since a
    // failing status check still means that the program was found.
    const std::vector<std::function<InternProcessResult(const InternProcessCommand&)>> failures = {
        [](const InternProcessCommand&) -> InternProcessResult { throw InternError::timedOut(); },
        [](const InternProcessCommand&) -> InternProcessResult {
            throw std::system_error(ENOEXEC, std::generic_category());
        },
        [](const InternProcessCommand&) -> InternProcessResult {
            throw InternError::invalid("Brain response too large");
        },
    };
    for (const auto& failure : failures) {
        const auto executor = std::make_shared<RecordingExecutor>();
        executor->answer = failure;
        BrainLocator locator(
            "/home/u", {}, [](const std::string&) { return true; }, executor);
        const auto location = locator.locate(InternBrainKind::claudeCode);
        EXPECT_EQ(location.readiness, InternBrainReadiness::installed);
        EXPECT_EQ(location.setupSteps, claudeSignInSteps);
    }
}

TEST(BrainLocator, SafeEnvironmentPassesOnlyTheAllowListAndPinsHomeTermAndPath) {
    // Mixes names that are let through, names that are replaced and names that must vanish. The
    // expected map is compared as a whole, so any extra variable passed on fails the test.
    const InternEnvironment app = {
        {"PATH", ":/usr/bin::relative/bin:/opt/x/bin"},
        {"HOME", "/somewhere/else"},
        {"TERM", "xterm-256color"},
        {"LANG", "de_DE.UTF-8"},
        {"HTTPS_PROXY", "http://proxy:3128"},
        {"NODE_EXTRA_CA_CERTS", "/etc/ca.pem"},
        {"USER", "ann"},
        {"ANTHROPIC_API_KEY", "sk-secret"},
        {"GITHUB_TOKEN", "ghp-secret"},
        {"LD_PRELOAD", "/tmp/evil.so"},
    };
    // Five fixed folders come first in PATH, then the app's absolute entries in their own order.
    // From ":/usr/bin::relative/bin:/opt/x/bin" only /usr/bin and /opt/x/bin are added, so
    // /usr/bin appears twice. HOME comes from the argument and not from the app's value.
    EXPECT_EQ(BrainLocator::safeEnvironment(app, "/home/ann"),
              (InternEnvironment{
                  {"PATH", "/home/ann/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/bin:/opt/x/bin"},
                  {"HOME", "/home/ann"},
                  {"TERM", "dumb"},
                  {"LANG", "de_DE.UTF-8"},
                  {"HTTPS_PROXY", "http://proxy:3128"},
                  {"NODE_EXTRA_CA_CERTS", "/etc/ca.pem"},
                  {"USER", "ann"},
              }));
    // An empty environment still gives PATH, HOME and TERM, so a tool is never started without
    // them.
    EXPECT_EQ(BrainLocator::safeEnvironment({}, "/h"),
              (InternEnvironment{{"PATH", "/h/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin"},
                                 {"HOME", "/h"},
                                 {"TERM", "dumb"}}));
}

TEST(InternBrainRunner, RefusesInOrderBeforeMakingAnyFolder) {
    const ScratchTemp temp;
    const auto executor = std::make_shared<RecordingExecutor>();
    // Runs one reply and hands back the error it threw, so that each refusal can be compared by
    // value.
    auto failure = [&](InternBrainLocation location, const std::string& message) {
        try {
            InternBrainRunner(std::move(location), executor, {}, "/h").reply(message);
        } catch (const InternError& error) {
            return error;
        }
        // Reached only when reply did not throw. None of the cases below expects this error, so a
        // missing refusal shows up as a mismatch.
        return InternError::configurationRequired();
    };
    // One character over the limit of 120,000, which the last check of this test shows to be
    // accepted.
    const std::string tooLong(120'001, 'a');
    auto installed = signedInClaude();
    installed.readiness = InternBrainReadiness::installed;
    auto noPath = signedInClaude();
    noPath.executable.reset();
    auto codex = signedInClaude();
    codex.kind = InternBrainKind::codex;

    // Several cases break two rules at once to pin the order: sign-in is checked before the
    // length, and the length before the kind. A caller who is not signed in is told so even when
    // the message is too long.
    EXPECT_EQ(failure(installed, tooLong), InternError::signInRequired());
    EXPECT_EQ(failure(noPath, "hi"), InternError::signInRequired());
    EXPECT_EQ(failure(signedInClaude(), tooLong), InternError::invalid("Conversation too long"));
    EXPECT_EQ(failure(codex, tooLong), InternError::invalid("Conversation too long"));
    EXPECT_EQ(failure(codex, "hi"),
              InternError::unsupported(
                  "Intern's tool-free Codex connection is not available yet. Connect Claude Code for now."));
    // Refusals must come before any side effect: no command has run and no folder has been left
    // behind.
    EXPECT_TRUE(executor->commands.empty());
    EXPECT_TRUE(temp.leftovers().empty());

    executor->answer = [](const InternProcessCommand&) { return InternProcessResult{0, resultLine("ok"), ""}; };
    EXPECT_EQ(InternBrainRunner(signedInClaude(), executor, {}, "/h").reply(std::string(120'000, 'a')), "ok");
}

TEST(InternBrainRunner, SendsTheFixedCommandAndTheMessageOnlyOnStandardInput) {
    const ScratchTemp temp;
    const auto executor = std::make_shared<RecordingExecutor>();
    executor->answer = [](const InternProcessCommand&) { return InternProcessResult{0, resultLine("fine"), ""}; };
    const InternEnvironment app = {{"PATH", "/usr/bin"}, {"SECRET", "x"}};
    InternBrainRunner runner(signedInClaude("/usr/bin/claude"), executor, app, "/home/u");
    // Holds quotes and a line break, the two things that would spoil the JSON line sent to the
    // tool if they were not escaped.
    const std::string message = "move \"standup\" to 11\nplease";
    EXPECT_EQ(runner.reply(message), "fine");

    ASSERT_EQ(executor->commands.size(), 1u);
    const auto& command = executor->commands[0];
    EXPECT_EQ(command.executable, "/usr/bin/claude");
    EXPECT_EQ(command.arguments.size(), 19u);
    // The arguments equal a fixed list that takes no message, and the loop below confirms that no
    // part of the conversation shows in them. Other programs can often see a process's arguments.
    EXPECT_EQ(command.arguments, InternBrainRunner::conversationArguments());
    EXPECT_EQ(command.arguments[7], "");
    EXPECT_EQ(command.arguments[14], R"({"mcpServers":{}})");
    EXPECT_EQ(command.arguments[18], InternBrainRunner::systemPrompt());
    for (const auto& argument : command.arguments)
        EXPECT_EQ(argument.find("standup"), std::string::npos);
    // One message is one line: the line break inside the text becomes an escape, the keys come in
    // alphabetical order, and a single real line break ends the input.
    EXPECT_EQ(command.input, R"({"message":{"content":"move \"standup\" to 11\nplease","role":"user"},"type":"user"})"
                             "\n");
    EXPECT_EQ(command.environment, BrainLocator::safeEnvironment(app, "/home/u"));
    EXPECT_EQ(command.timeout, 90);
    EXPECT_TRUE(command.workingDirectory.starts_with((temp.path() / "quillabode-intern-").string()));
    // The working folder is open to its owner alone while the tool runs, and the next check sees
    // it gone once reply has returned.
    EXPECT_EQ(executor->folderMode, 0700u);
    EXPECT_TRUE(temp.leftovers().empty());

    const auto& prompt = InternBrainRunner::systemPrompt();
    // Pins the shape of the prompt: 24 line breaks and none at the end make 25 lines. Editing the
    // prompt may mean changing this number too.
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 24);
    EXPECT_FALSE(prompt.ends_with("\n"));
    EXPECT_TRUE(prompt.starts_with("You are Intern, a quiet desktop calendar"));
}

TEST(InternBrainRunner, ReadsTheLastResultLineAndRefusesBadAnswers) {
    const std::string longest(32'768, 'r');
    // Each case sets exactly one of answer and error. The loop reads the error without checking
    // for it whenever the answer is absent.
    struct Case {
        const char* name;
        int status;
        std::string output;
        std::optional<std::string> answer;
        std::optional<InternError> error;
    };
    // The last line that is a JSON object with type "result" decides, and anything else is
    // skipped. Its text is returned untouched, spaces included, up to and including 32,768 bytes.
    // A bad result line or a non-zero exit status is a transport error, while output with no such
    // line at all is reported as a missing result.
    const std::vector<Case> cases = {
        {"result after other lines", 0,
         R"({"type":"system"})"
         "\n"
         R"({"type":"assistant"})"
         "\n" +
             resultLine(" keep spaces ") + "\n",
         " keep spaces ", std::nullopt},
        {"a later non-JSON line is skipped", 0, resultLine("first") + "\nnot json\n\n", "first", std::nullopt},
        {"two result lines: the last", 0, resultLine("one") + "\n" + resultLine("two"), "two", std::nullopt},
        {"a type that is not a string is skipped", 0, resultLine("x") + "\n" + R"({"type":1,"result":"y"})", "x",
         std::nullopt},
        {"32,768 bytes", 0, resultLine(longest), longest, std::nullopt},
        {"32,769 bytes", 0, resultLine(longest + "r"), std::nullopt, InternError::transport()},
        {"is_error", 0, R"({"type":"result","is_error":true,"result":"boom"})", std::nullopt, InternError::transport()},
        {"result not a string", 0, R"({"type":"result","result":3})", std::nullopt, InternError::transport()},
        {"no result", 0, R"({"type":"result"})", std::nullopt, InternError::transport()},
        {"exit 1", 1, resultLine("fine"), std::nullopt, InternError::transport()},
        {"no result line", 0,
         R"({"type":"assistant"})"
         "\n[1]\n",
         std::nullopt, InternError::invalid("Missing brain result")},
        {"empty output", 0, "", std::nullopt, InternError::invalid("Missing brain result")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchTemp temp;
        const auto executor = std::make_shared<RecordingExecutor>();
        executor->answer = [&](const InternProcessCommand&) {
            // The error stream always holds text here, so the cases that succeed also show that
            // such text alone does not spoil an answer.
            return InternProcessResult{c.status, c.output, "noise"};
        };
        InternBrainRunner runner(signedInClaude(), executor, {}, "/h");
        if (c.answer) {
            EXPECT_EQ(runner.reply("hi"), *c.answer);
        } else {
            try {
                runner.reply("hi");
                ADD_FAILURE() << "no error";
            } catch (const InternError& error) {
                EXPECT_EQ(error, *c.error);
            }
        }
        // Checked after refused answers as well as good ones, since the folder must go on either
        // path.
        EXPECT_TRUE(temp.leftovers().empty());
    }
}

TEST(InternBrainRunner, LeavesNoFolderWhenTheExecutorFails) {
    const ScratchTemp temp;
    const auto executor = std::make_shared<RecordingExecutor>();
    executor->answer = [](const InternProcessCommand& command) -> InternProcessResult {
        // A file inside the folder means that removing an empty directory would not be enough; the
        // clean-up has to take the contents along, and has to run while the error passes through.
        writeText(std::filesystem::path(command.workingDirectory) / "scratch.txt", "left by the tool");
        throw InternError::timedOut();
    };
    InternBrainRunner runner(signedInClaude(), executor, {}, "/h");
    EXPECT_THROW(runner.reply("hi"), InternError);
    EXPECT_TRUE(temp.leftovers().empty());
}

// MARK: - With a stand-in tool on disk

namespace {

/// A stand-in "claude": answers "auth status" with a signed-in status, and a conversation with a
/// result line after logging its arguments and standard input beside itself.
void installStandIn(const std::filesystem::path& program, const std::string& answer) {
    // Creating the parent first lets a test name a place such as .local/bin that does not exist
    // yet.
    std::filesystem::create_directories(program.parent_path());
    const std::string log = (program.parent_path() / "log").string();
    // The sign-in branch exits before any logging, so a status check leaves the logs of a
    // conversation alone. Arguments are each ended with a NUL because some hold line breaks. The
    // answer and the log path are pasted in unescaped, so neither may contain quotes, and the
    // answer no backslash. The touched file gives the runner something to clean up.
    writeText(program,
              "#!/bin/sh\n"
              "if [ \"$1\" = auth ]; then echo '{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}'; exit 0; fi\n"
              ": > '" +
                  log +
                  ".args'\n"
                  "for a in \"$@\"; do printf '%s\\0' \"$a\" >> '" +
                  log +
                  ".args'; done\n"
                  "cat > '" +
                  log +
                  ".input'\n"
                  "pwd > '" +
                  log +
                  ".folder'\n"
                  "touch tool-scratch\n"
                  "echo '{\"type\":\"system\",\"subtype\":\"init\"}'\n"
                  "echo '{\"type\":\"result\",\"is_error\":false,\"result\":\"" +
                  answer + "\"}'\n");
    // Writing the text does not make it executable; without this step the script could not be
    // started.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

std::vector<std::string> loggedArguments(const std::filesystem::path& log) {
    const std::string text = readText(log);
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    // Each argument is ended, not separated, by a NUL, so an empty one survives: "a", NUL, NUL,
    // "b", NUL gives "a", "" and "b". Text after the last NUL is dropped, and an empty log gives
    // an empty list.
    for (auto end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

} // namespace

TEST(InternBrainRunner, TalksToAStandInToolFoundOnThePathOrInTheHomeFolder) {
    const TemporaryFolder scratch;
    const ScratchTemp temp;
    const auto home = scratch / "home";
    std::filesystem::create_directories(home);
    const auto onPath = scratch / "tools" / "claude";
    installStandIn(onPath, "from the path");
    const auto inHome = home / ".local" / "bin" / "claude";
    // The relative entry must be skipped, and TOKEN is a name outside those passed on to the tool.
    const InternEnvironment app = {{"PATH", "relative:" + onPath.parent_path().string()}, {"TOKEN", "secret"}};

    // The order of the two passes matters. The first has a copy on the PATH only; the second adds
    // one in the home folder, which must then win although the PATH copy is still there. Both
    // passes assume no claude in /opt/homebrew/bin, which is tried before the PATH.
    for (const bool homeCopy : {false, true}) {
        SCOPED_TRACE(homeCopy ? "home folder" : "PATH");
        if (homeCopy) installStandIn(inHome, "from home");
        const auto program = homeCopy ? inHome : onPath;
        const auto executor = std::make_shared<InternLocalProcessExecutor>();
        const BrainLocator locator(home.string(), app, executor);
        const auto location = locator.locate(InternBrainKind::claudeCode);
        EXPECT_EQ(location, (InternBrainLocation{
                                InternBrainKind::claudeCode, program.string(), InternBrainReadiness::signedIn, {}}));

        InternBrainRunner runner(location, executor, app, home.string());
        EXPECT_EQ(runner.reply("when am I free?"), homeCopy ? "from home" : "from the path");
        // The script logs beside itself, so reading the log next to the expected program also
        // proves which copy ran.
        const auto log = program.parent_path() / "log";
        EXPECT_EQ(loggedArguments(log.string() + ".args"), InternBrainRunner::conversationArguments());
        EXPECT_EQ(readText(log.string() + ".input"),
                  R"({"message":{"content":"when am I free?","role":"user"},"type":"user"})"
                  "\n");
        const std::string folder = readText(log.string() + ".folder");
        EXPECT_NE(folder.find("/quillabode-intern-"), std::string::npos) << folder;
        EXPECT_TRUE(temp.leftovers().empty());
        // The folder text ends with the line break written by pwd. It is cut off first, since a
        // path with it would never exist and the check would pass for the wrong reason.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.substr(0, folder.size() - 1))));
    }

    // Not on the path and not in the home folder: missing.
    const BrainLocator elsewhere((scratch / "empty-home").string(), {{"PATH", "/nonexistent"}},
                                 std::make_shared<InternLocalProcessExecutor>());
    EXPECT_EQ(elsewhere.locate(InternBrainKind::claudeCode).readiness, InternBrainReadiness::missing);
}

// The real command-line tools are hundreds of megabytes; point QUILLABODE_BRAIN_TOOLS at a folder holding
// "claude" and "codex" (for example the .bin folder of `npm install @anthropic-ai/claude-code @openai/codex`
// into a scratch prefix) to check that they are found offline and read as installed, not signed in.
TEST(BrainLocator, FindsTheRealToolsOfAScratchFolderAsInstalled) {
    const char* tools = std::getenv("QUILLABODE_BRAIN_TOOLS");
    // An empty value counts as unset, so the test is skipped instead of searching an empty PATH.
    if (!tools || !*tools) GTEST_SKIP() << "QUILLABODE_BRAIN_TOOLS is not set; the real tools are not installed here";
    const TemporaryFolder home;
    // The fresh home folder holds no login, and HOME is pinned to it for the status command, so an
    // account on the machine's real home folder is not picked up from there.
    const BrainLocator locator(home.path().string(), {{"PATH", tools}}, std::make_shared<InternLocalProcessExecutor>());
    for (const auto kind : {InternBrainKind::claudeCode, InternBrainKind::codex}) {
        const auto location = locator.locate(kind);
        EXPECT_EQ(location.executable,
                  std::string(tools) + (kind == InternBrainKind::claudeCode ? "/claude" : "/codex"));
        EXPECT_EQ(location.readiness, InternBrainReadiness::installed) << rawValue(kind);
        EXPECT_EQ(location.setupSteps.size(), 2u);
    }
}
