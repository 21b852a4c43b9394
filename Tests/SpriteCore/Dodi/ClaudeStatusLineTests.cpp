/*
 * Drives a connector that puts its own shell script into the status line entry of a settings file
 * and takes it out again, and checks the bytes, modes and failures that result. Many tests build a
 * temporary home with a connector over it, plant a settings file, connect or disconnect, and read
 * the files back. The script tests go further and run the installed script in a shell, checking
 * what it prints and which limits it saves. The tool tests take the same path through the command
 * line program, where hooks and status line share one settings file. Connect has to come first
 * wherever a script is run, because connect is what writes it.
 */
#include "DodiAgentScriptSupport.hpp"

#include "Dodi/ClaudeStatusLineConnector.hpp"
#include "Dodi/DodiAgentEvent.hpp"
#include "Dodi/DodiClaudeUsage.hpp"
#include "Foundation/Json.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;
using Connector = ClaudeStatusLineConnector;
using Kind = Connector::Status::Kind;

namespace {

// The mask keeps the permission, set-id and sticky bits and drops the file type. A failed stat
// gives 0xFFFF, which is 65535 and so above the largest masked value of 4095: a missing file
// cannot match an expected mode. Links are followed, so a link reports the mode of its target.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
}

// The error code is dropped and a readable marker comes back instead, so a comparison with a
// missing file fails with a clear message rather than an exception.
std::string read(const fs::path& path) {
    std::error_code error;
    return readWholeFile(path, error).value_or("<missing>");
}

// Members are built in the order they are declared: the paths need the folder, and the connector
// needs both paths. Moving the connector up would hand it paths that do not exist yet. The folder
// is also destroyed last, after the connector.
struct Scratch {
    TemporaryFolder folder;
    fs::path home = folder / "home";
    fs::path limits = home / ".local/share/Velvetmarbles/claude-rate-limits.json";
    Connector connector{home, limits, agentsHelper()};
};

// Catches the connector's own error type and no other, so a different exception still ends the
// test. The message is written when a failure is caught and otherwise keeps its old text.
Connector::Failure failureOf(const std::function<void()>& action, std::string* message = nullptr) {
    try {
        action();
    } catch (const Connector::ConnectionError& error) {
        if (message) *message = error.what();
        return error.failure();
    }
    // The returned value is a filler. Even a test that expects invalidSettings fails here, because
    // the missing exception has already been recorded as a failure.
    ADD_FAILURE() << "no failure";
    return Connector::Failure::invalidSettings;
}

// One percentage has a fraction and one is whole, so a change of number format would show. The
// members of each window stand in the opposite order to the saved text, and session_id and cwd
// must not reach it.
const std::string statusInput =
    R"({"session_id":"s","model":{"id":"claude-opus","display_name":"Opus 4"},"cwd":"/home/ann",)"
    R"("rate_limits":{"five_hour":{"used_percentage":37.5,"resets_at":1767240000},)"
    R"("seven_day":{"used_percentage":12,"resets_at":1767800000}}})";

} // namespace

// A missing settings file is treated as an empty object: that is what goes into the backup, and
// what disconnect writes back. The file therefore remains after disconnect, holding an empty
// object, although it did not exist before.
TEST(ClaudeStatusLine, ConnectOnAnEmptyHomeAndBack) {
    Scratch s;
    EXPECT_EQ(s.connector.status(), Connector::Status{});
    s.connector.connect();
    EXPECT_EQ(modeOf(s.connector.script()), 0700U);
    EXPECT_EQ(modeOf(s.connector.backup()), 0600U);
    EXPECT_EQ(read(s.connector.backup()), "{}\n");
    // Compared as parsed values, so the layout of the file does not matter here. The quoted path
    // is pasted straight between JSON quotes, which works as long as the temporary path holds no
    // double quote or backslash.
    const auto settings = Json::parse(read(s.connector.settings()));
    EXPECT_EQ(settings, Json::parse(R"({"statusLine":{"type":"command","command":")" +
                                    DodiShellQuoting::quoted(s.connector.script().string()) + "\"}}"));
    EXPECT_EQ(s.connector.status().kind, Kind::connected);
    s.connector.disconnect();
    EXPECT_EQ(read(s.connector.settings()), "{}\n");
    // Disconnect changes the settings entry and leaves the backup and the script on disk, so
    // finding those files says nothing about being connected.
    EXPECT_TRUE(fs::exists(s.connector.backup()));
    EXPECT_TRUE(fs::exists(s.connector.script()));
    EXPECT_EQ(s.connector.status().kind, Kind::notConnected);
}

TEST(ClaudeStatusLine, WrapsTheUsersCommandAndGivesItBack) {
    Scratch s;
    // Spaces, both kinds of quotes, a tilde and a variable: the command must become one shell word
    // behind the script path and still come back from status unchanged.
    const std::string userCommand = "~/bin/line 'it''s' \"$HOME\"";
    // The text has no line breaks and the entry's keys are not in alphabetical order, so settings
    // that were parsed and written again in the sorted pretty style would fail the byte comparison
    // at the end.
    const std::string original =
        R"({"statusLine":{"type":"command","command":)" + Json(userCommand).dump() + R"(,"padding":2},"theme":"dark"})";
    writeText(s.connector.settings(), original);
    s.connector.connect();
    const auto entry = Json::parse(read(s.connector.settings())).at("statusLine");
    // Wrapping replaces the command and keeps the other members of the entry, since they still
    // apply to the user's line.
    EXPECT_EQ(entry.at("padding"), 2);
    EXPECT_EQ(entry.at("command"),
              DodiShellQuoting::quoted(s.connector.script().string()) + " " + DodiShellQuoting::quoted(userCommand));
    EXPECT_EQ(s.connector.status(), (Connector::Status{Kind::connectedWrapping, userCommand}));
    // Connecting again must not take a new backup. The settings now hold the wrapped entry, and
    // saving that over the original would leave disconnect nothing of the user's to give back.
    s.connector.connect();
    EXPECT_EQ(read(s.connector.backup()), original);
    s.connector.disconnect();
    EXPECT_EQ(read(s.connector.settings()), original);
}

// Shows which entries count as the connector's own: type must be command, and the command must be
// the script path, quoted or bare, followed by nothing or by one properly single-quoted word.
// Everything else in the table gives the default status, so it counts as somebody else's line.
TEST(ClaudeStatusLine, Classification) {
    Scratch s;
    const auto path = s.connector.script().string();
    const auto quoted = DodiShellQuoting::quoted(path);
    // The wrapped case reads as three joined pieces: 'a', then a single quote inside double
    // quotes, then 'b', which gives a'b. In the case after it the quotes do not pair up, and in
    // the next the word has no quotes at all. Neither has the form connect writes, so both are
    // turned down, although a shell would run the second.
    const std::pair<Json, Connector::Status> cases[] = {
        {Json::object(), {}},
        {{{"statusLine", "x"}}, {}},
        {{{"statusLine", {{"type", "text"}, {"command", quoted}}}}, {}},
        {{{"statusLine", {{"type", "command"}, {"command", quoted}}}}, {Kind::connected, {}}},
        {{{"statusLine", {{"type", "command"}, {"command", path}}}}, {Kind::connected, {}}},
        {{{"statusLine", {{"type", "command"}, {"command", quoted + " 'a'\"'\"'b'"}}}},
         {Kind::connectedWrapping, "a'b"}},
        {{{"statusLine", {{"type", "command"}, {"command", quoted + " 'a'b'"}}}}, {}},
        {{{"statusLine", {{"type", "command"}, {"command", quoted + " a"}}}}, {}},
        {{{"statusLine", {{"type", "command"}, {"command", "other"}}}}, {}},
    };
    for (const auto& [settings, status] : cases)
        EXPECT_EQ(s.connector.classify(settings), status) << settings.dump();
}

TEST(ClaudeStatusLine, Refusals) {
    Scratch s;
    // A null entry is refused like the other unusable ones, not treated as a missing key, so
    // connect does not write over it. One scratch home serves all five entries because a refusal
    // leaves nothing behind for the next round to trip over.
    for (const std::string entry : {R"({"type":"text","command":"x"})", R"({"type":"command","command":""})",
                                    R"({"type":"command"})", R"("~/line.sh")", "null"}) {
        const std::string text = R"({"statusLine":)" + entry + "}";
        writeText(s.connector.settings(), text);
        EXPECT_EQ(failureOf([&] { s.connector.connect(); }), Connector::Failure::unsupportedStatusLine) << entry;
        EXPECT_EQ(read(s.connector.settings()), text);
        // The refusal has to come before the first write: a script already on disk would mean
        // connect had started its work before looking at the entry.
        EXPECT_FALSE(fs::exists(s.connector.script()));
    }
    std::string message;
    writeText(s.connector.settings(), "[1]");
    // Asking for the status reads the file too and throws on a valid JSON value that is not an
    // object, so callers of status need to handle the exception just as callers of connect do.
    EXPECT_EQ(failureOf([&] { s.connector.status(); }, &message), Connector::Failure::invalidSettings);
    EXPECT_EQ(message, "settings.json is not a valid JSON object. Fix it before connecting Claude Code.");
    writeText(s.connector.settings(), "7");
    EXPECT_EQ(failureOf([&] { s.connector.connect(); }), Connector::Failure::invalidSettings);

    // A proper connect comes first, so that disconnect has an entry to undo and gets as far as the
    // backup. With the backup damaged, the message names that file and not the settings.
    writeText(s.connector.settings(), "{}");
    s.connector.connect();
    writeText(s.connector.backup(), "[]");
    EXPECT_EQ(failureOf([&] { s.connector.disconnect(); }, &message), Connector::Failure::invalidSettings);
    EXPECT_EQ(message,
              "settings.json.quillabode-backup is not a valid JSON object. Fix it before connecting Claude Code.");
    // The failed disconnect left its entry in the settings, which is why this second attempt still
    // looks for the backup and can report it as missing.
    fs::remove(s.connector.backup());
    EXPECT_EQ(failureOf([&] { s.connector.disconnect(); }), Connector::Failure::missingBackup);
}

TEST(ClaudeStatusLine, EditsElsewhereSurviveAndAChangedEntryIsLeftAlone) {
    Scratch s;
    writeText(s.connector.settings(), "{\"a\": 1}");
    s.connector.connect();
    // The new key stands beside the status line entry, not in it. Putting the backup text back
    // would lose that key, so disconnect has to take its entry out of the current content and
    // encode the rest: a and model remain, in sorted pretty form.
    auto current = Json::parse(read(s.connector.settings()));
    current["model"] = "opus";
    writeText(s.connector.settings(), current.dump());
    s.connector.disconnect();
    EXPECT_EQ(read(s.connector.settings()), encodeJson(Json{{"a", 1}, {"model", "opus"}}, JsonStyle::prettySorted));

    // The new backup is taken from the file as it is now, including the model key from the first
    // half.
    s.connector.connect();
    current = Json::parse(read(s.connector.settings()));
    // This time the entry itself is edited. Disconnect returns without an error but leaves the
    // file byte for byte, and status still says connected, since padding plays no part in
    // classification. A disconnect that returns normally is therefore no proof that the entry is
    // gone.
    current["statusLine"]["padding"] = 1;
    writeText(s.connector.settings(), current.dump());
    s.connector.disconnect();
    EXPECT_EQ(read(s.connector.settings()), current.dump());
    EXPECT_EQ(s.connector.status().kind, Kind::connected);
}

TEST(ClaudeStatusLine, AWriteMeanwhileIsNeverLost) {
    Scratch s;
    writeText(s.connector.settings(), "{}");
    // The observer runs inside connect and plays another program saving the file in the meantime.
    // It ignores the step name, so it writes at whatever steps are reported. Connect must compare
    // the file with what it first read before replacing it, or the hooks key would be lost.
    s.connector.setStepObserver([&](std::string_view) { writeText(s.connector.settings(), "{\"hooks\":{}}"); });
    std::string message;
    EXPECT_EQ(failureOf([&] { s.connector.connect(); }, &message), Connector::Failure::changed);
    EXPECT_EQ(message, "Claude Code settings changed while Dodi was connecting. Try again; your edits were preserved.");
    EXPECT_EQ(read(s.connector.settings()), "{\"hooks\":{}}");

    // The observer has to go before the retry, or it would spoil this connect in the same way.
    s.connector.setStepObserver({});
    s.connector.connect();
    const auto connected = read(s.connector.settings());
    // One trailing space leaves the parsed JSON equal but still counts as a change, so the
    // comparison has to be on the text and not on the values.
    s.connector.setStepObserver([&](std::string_view) { writeText(s.connector.settings(), connected + " "); });
    EXPECT_EQ(failureOf([&] { s.connector.disconnect(); }), Connector::Failure::changed);
    EXPECT_EQ(read(s.connector.settings()), connected + " ");
}

TEST(ClaudeStatusLine, LinkedSettingsKeepTheirLinkAndMode) {
    Scratch s;
    const auto target = s.folder / "dotfiles/settings.json";
    writeText(target, "{}");
    ::chmod(target.c_str(), 0640);
    // The link is planted before the connector has run, so its folder has to be made by hand.
    createFolders(s.connector.settings().parent_path());
    fs::create_symlink(target, s.connector.settings());
    // The new text must go into the link's target. Replacing the path itself would turn the link
    // into a plain file and leave the linked copy out of date. The odd mode 0640 shows that the
    // target's own permissions are carried over.
    s.connector.connect();
    EXPECT_TRUE(fs::is_symlink(s.connector.settings()));
    EXPECT_EQ(modeOf(target), 0640U);
    EXPECT_EQ(s.connector.status().kind, Kind::connected);
    s.connector.disconnect();
    EXPECT_EQ(read(target), "{}");
}

TEST(ClaudeStatusLine, RateLimitText) {
    // The given time is passed through as saved_at, the two windows follow in a fixed order, and
    // inside them resets_at comes before used_percentage. The whole number 12 stays 12 and does
    // not become 12.0.
    EXPECT_EQ(Connector::rateLimitsText(statusInput, 1767225600),
              R"({"saved_at":1767225600,"five_hour":{"resets_at":1767240000,"used_percentage":37.5},)"
              R"("seven_day":{"resets_at":1767800000,"used_percentage":12}})");
    // Unreadable input still gives a complete document with both keys set to null, so a reader can
    // look them up without checking that they exist.
    EXPECT_EQ(Connector::rateLimitsText("not json", 5), R"({"saved_at":5,"five_hour":null,"seven_day":null})");
    // Zero, an empty string and false become null, while another value such as 7 passes through as
    // it is. A reader of the file must therefore be ready for a window that is not an object.
    EXPECT_EQ(Connector::rateLimitsText(R"({"rate_limits":{"five_hour":0,"seven_day":""}})", 5),
              R"({"saved_at":5,"five_hour":null,"seven_day":null})");
    EXPECT_EQ(Connector::rateLimitsText(R"({"rate_limits":{"five_hour":false,"seven_day":7}})", 5),
              R"({"saved_at":5,"five_hour":null,"seven_day":7})");
    EXPECT_EQ(Connector::displayName(statusInput), "Opus 4");
    // A model that is a plain string has no display name to offer; the result is empty text and
    // not an exception.
    EXPECT_EQ(Connector::displayName(R"({"model":"x"})"), "");
}

TEST(ClaudeStatusLineScript, PrintsTheNameAndSavesTheLimitsTheMeterReads) {
    Scratch s;
    s.connector.connect();
    const auto script = DodiShellQuoting::quoted(s.connector.script().string());
    auto run = runShell(s.folder.path(), script, statusInput);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Opus 4");
    const auto saved = Json::parse(read(s.limits));
    EXPECT_EQ(saved.at("five_hour"), Json::parse(statusInput).at("rate_limits").at("five_hour"));
    EXPECT_EQ(saved.at("seven_day"), Json::parse(statusInput).at("rate_limits").at("seven_day"));
    // The fixed date lies 14,400 seconds, or four hours, before the five-hour window's reset at
    // 1767240000, so the result does not depend on when the test runs.
    const auto exact = DodiClaudeUsage::exact(read(s.limits), Date::fromUnix(1767225600));
    ASSERT_TRUE(exact);
    EXPECT_DOUBLE_EQ(exact->usedPercent, 37.5);

    // Bad input must not break the user's prompt: the script prints nothing and still exits with
    // 0. The limits file is written all the same, so the 37.5 of the previous run is replaced by
    // null.
    run = runShell(s.folder.path(), script, "garbage");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Json::parse(read(s.limits)).at("five_hour"), nullptr);

    // A large input goes through standard input, never the environment.
    const std::string large = R"({"model":{"display_name":"Big"},"pad":")" + std::string(300'000, 'x') + R"("})";
    // The padding of 300,000 characters is more than Linux accepts in a single argument or
    // environment string, which is 128 KiB with 4 KiB pages. A script that handed the input on
    // that way could not start its helper.
    run = runShell(s.folder.path(), script, large);
    EXPECT_EQ(run.out, "Big");
}

TEST(ClaudeStatusLineScript, AWrappedCommandGetsTheSameInputAsOneArgument) {
    Scratch s;
    const auto echoer = s.folder / "it's line.sh";
    // Prints how many arguments it received, then a bar, then its standard input unchanged, so one
    // output shows both how the command was split and what it was fed.
    writeText(echoer, "#!/bin/sh\nprintf '%s|' \"$#\"\ncat\n");
    ::chmod(echoer.c_str(), 0700);
    const std::string userCommand = DodiShellQuoting::quoted(echoer.string()) + " one";
    writeText(s.connector.settings(), Json{{"statusLine", {{"type", "command"}, {"command", userCommand}}}}.dump());
    s.connector.connect();
    EXPECT_EQ(s.connector.status(), (Connector::Status{Kind::connectedWrapping, userCommand}));
    const std::string installed = Json::parse(read(s.connector.settings())).at("statusLine").at("command");
    // Command substitution in a shell strips trailing newlines. The two added here would vanish if
    // the script kept its input in a variable on the way to the wrapped command.
    const std::string text = statusInput + "\n\n";
    // The installed command goes to sh -c as a single word, so it is unquoted once by the outer
    // shell and once more by the inner one. The name Opus 4 must not appear: the wrapped command's
    // output replaces it, while the limits are still saved.
    const auto run = runShell(s.folder.path(), "sh -c " + DodiShellQuoting::quoted(installed), text);
    EXPECT_EQ(run.out, "1|" + text);
    EXPECT_TRUE(fs::exists(s.limits));
}

TEST(ClaudeStatusLineScript, PassesShellcheck) {
    Scratch s;
    s.connector.connect();
    // Checks the generated text against the plain sh dialect. The checker has to be installed,
    // since a command that cannot be found also ends with a status other than 0.
    const auto run =
        runShell(s.folder.path(), "shellcheck -s sh " + DodiShellQuoting::quoted(s.connector.script().string()));
    EXPECT_EQ(run.status, 0) << run.out;
}

// Earlier versions installed a script that starts the agents tool; while connected it is brought up to date,
// unless the user edited it.
TEST(ClaudeStatusLineScript, AnEarlierScriptIsReplacedWhileConnected) {
    Scratch s;
    // Differs from the scratch connector in the helper path alone, so both work on the same files
    // but generate different script text.
    const Connector earlier{s.home, s.limits, agentsTool()};
    // With nothing connected there is no script to bring up to date, and the call reports that it
    // changed nothing.
    EXPECT_FALSE(s.connector.updateScript({agentsTool()}));
    earlier.connect();
    const std::string settings = read(s.connector.settings());
    const auto script = DodiShellQuoting::quoted(s.connector.script().string());
    EXPECT_EQ(runShell(s.folder.path(), script, statusInput).out, "Opus 4");

    // The list names helpers whose generated script may be replaced. The installed script starts a
    // different one that still exists, so it is left alone until the next call lists it.
    EXPECT_FALSE(s.connector.updateScript({"/elsewhere/quillabode-agents"}));
    EXPECT_TRUE(s.connector.updateScript({agentsTool()}));
    EXPECT_EQ(read(s.connector.script()), s.connector.scriptText());
    EXPECT_EQ(modeOf(s.connector.script()), 0700U);
    // The settings name the script's path and not the helper, so an update can leave them
    // untouched.
    EXPECT_EQ(read(s.connector.settings()), settings);
    EXPECT_FALSE(s.connector.updateScript({agentsTool()}));
    EXPECT_EQ(runShell(s.folder.path(), script, statusInput).out, "Opus 4");

    // One appended comment line is enough to make the script the user's own: it has to match the
    // generated text as a whole, not merely begin with it.
    const std::string edited = earlier.scriptText() + "# mine\n";
    writeText(s.connector.script(), edited);
    EXPECT_FALSE(s.connector.updateScript({agentsTool()}));
    EXPECT_EQ(read(s.connector.script()), edited);
}

// A script whose helper is gone (a deleted build folder, an earlier installation) is brought up to date at the
// next start; one naming a helper that still exists, or edited, is left as it is.
TEST(ClaudeStatusLineScript, AScriptNamingAMissingHelperIsReplaced) {
    Scratch s;
    // The space and the quote in the path mean that the helper's name has to be recovered from its
    // quoted form in the script before its existence can be checked. The file is not run in this
    // test; it only has to be there at first.
    const fs::path gone = s.folder / "old build" / "it's gone" / "quillabode-agents-helper";
    writeText(gone, "#!/bin/sh\n");
    const Connector old{s.home, s.limits, gone};
    old.connect();
    // With an empty list, a missing helper is the one remaining reason to replace the script.
    EXPECT_FALSE(s.connector.updateScript({})) << "the old helper still exists";
    fs::remove_all(s.folder / "old build");

    // The helper is gone by now, but that alone is not enough: the edited text must still be
    // recognised as the user's and kept.
    const std::string edited = old.scriptText() + "# mine\n";
    writeText(s.connector.script(), edited);
    EXPECT_FALSE(s.connector.updateScript({}));
    EXPECT_EQ(read(s.connector.script()), edited);

    writeText(s.connector.script(), old.scriptText());
    EXPECT_TRUE(s.connector.updateScript({}));
    EXPECT_EQ(read(s.connector.script()), s.connector.scriptText());
    // The new script names a helper that exists, so a second call finds nothing to do.
    EXPECT_FALSE(s.connector.updateScript({}));
    const auto script = DodiShellQuoting::quoted(s.connector.script().string());
    EXPECT_EQ(runShell(s.folder.path(), script, statusInput).out, "Opus 4");
}

// The tool over a scratch home, as a user without the settings window would run it.
TEST(QuillabodeAgentsTool, ConnectRunDisconnect) {
    TemporaryHome home;
    const fs::path settings = home.path() / ".claude/settings.json";
    // The spacing inside the braces and the final newline would not survive parsing and writing,
    // so getting this text back shows that the original bytes were kept.
    const std::string original = "{ \"theme\": \"dark\" }\n";
    writeText(settings, original);
    const auto tool = DodiShellQuoting::quoted(agentsTool());
    auto run = runShell(home.path(), tool + " connect claude --project");
    // The test stops here on failure, because the lines below index deep into the settings that
    // this run should have written.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "hooks: connected (with project folders)\nstatus line: connected\n");

    const auto document = Json::parse(read(settings));
    const std::string hook = document.at("hooks").at("UserPromptSubmit")[0].at("hooks")[0].at("command");
    run = runShell(home.path(), "sh -c " + DodiShellQuoting::quoted(hook),
                   R"({"hook_event_name":"UserPromptSubmit","session_id":"e2e","cwd":"/home/ann/shop"})");
    EXPECT_EQ(run.status, 0);
    // Hook events and rate limits go to two different data folders under the same home. The
    // working folder is expected in the event because connect was given --project.
    const auto events = DodiAgentEvent::parseLines(read(home.path() / ".local/share/Quillabode/agent-events.jsonl"));
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].cwd, "/home/ann/shop");

    const std::string line = document.at("statusLine").at("command");
    run = runShell(home.path(), "sh -c " + DodiShellQuoting::quoted(line), statusInput);
    EXPECT_EQ(run.out, "Opus 4");
    const auto limits = Json::parse(read(home.path() / ".local/share/Velvetmarbles/claude-rate-limits.json"));
    EXPECT_TRUE(limits.at("five_hour").is_object());
    EXPECT_TRUE(limits.at("seven_day").is_object());

    run = runShell(home.path(), tool + " status claude");
    EXPECT_EQ(run.out, "hooks: connected (with project folders)\nstatus line: connected\n");
    run = runShell(home.path(), tool + " disconnect claude");
    EXPECT_EQ(run.status, 0) << run.err;
    // Both connectors edited this one file, so the original text returns only if each takes out
    // its own part without mistaking the other's for a user edit.
    EXPECT_EQ(read(settings), original);

    // A key the user added in between stays.
    ASSERT_EQ(runShell(home.path(), tool + " connect claude").status, 0);
    auto edited = Json::parse(read(settings));
    // The added key and the new indentation rule out restoring the old bytes, so the result is
    // compared as values.
    edited["editor"] = "vim";
    writeText(settings, edited.dump(2));
    run = runShell(home.path(), tool + " disconnect claude");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Json::parse(read(settings)), Json::parse(R"({"theme":"dark","editor":"vim"})"));
    EXPECT_EQ(runShell(home.path(), tool + " status claude").out, "hooks: not connected\nstatus line: not connected\n");

    writeText(home.path() / ".codex/hooks.json", "[]");
    run = runShell(home.path(), tool + " connect codex");
    // Exit status 1 means the settings were refused and left as they were; the unsupported agent
    // name below gives 2 instead.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quillabode-agents: Agent settings or hooks are invalid. They were left unchanged.\n");
    EXPECT_EQ(runShell(home.path(), tool + " connect gemini").status, 2);
}

TEST(QuillabodeAgentsTool, ConnectRefusesSettingsNestedTooDeepOrNoFileAndLeavesThemAlone) {
    const std::string nested10k = std::string(10000, '[') + std::string(10000, ']');
    const std::string nested100k = std::string(100000, '[') + std::string(100000, ']');
    // Plant creates the settings file in its bad form, and says is a piece of the error text the
    // tool must print for it.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* says;
    };
    const std::vector<Case> cases = {
        // Written back pretty-printed, 10,000 levels would make a settings file and a backup of 200 MB each;
        // 100,000 levels would overflow any walk by recursion.
        {"nested 10,000 deep",
         [&](const fs::path& file) { writeText(file, "{\"theme\": \"dark\", \"deep\": " + nested10k + "}"); },
         "nested more than"},
        {"nested 100,000 deep",
         [&](const fs::path& file) { writeText(file, "{\"theme\": \"dark\", \"deep\": " + nested100k + "}"); },
         "nested more than"},
        {"a pipe", [](const fs::path& file) { ::mkfifo(file.c_str(), 0600); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case keeps files from an earlier one out of the search for backups
        // below.
        TemporaryHome home;
        const fs::path settings = home.path() / ".claude/settings.json";
        fs::create_directories(settings.parent_path());
        c.plant(settings);
        // Reading a pipe without a writer would block the test itself, so the earlier content is
        // taken from regular files only.
        const auto before = fs::is_regular_file(settings) ? read(settings) : std::string();
        const auto run =
            runShell(home.path(), "timeout 60 " + DodiShellQuoting::quoted(agentsTool()) + " connect claude");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        if (fs::is_regular_file(settings)) {
            // Compared whole, not printed: a file written back would be hundreds of megabytes.
            const auto after = read(settings);
            EXPECT_TRUE(after == before) << "now " << after.size() << " bytes, was " << before.size();
        } else {
            EXPECT_TRUE(fs::is_fifo(settings));
        }
        // Searches the whole home, since the hooks and the status line keep their backups in
        // different folders. A refusal has to come before either of them is written.
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(home.path()))
            if (entry.is_regular_file() && entry.path().filename().string().find("backup") != std::string::npos)
                names.push_back(entry.path().string());
        // The text after the check is evaluated on failure alone, so front() is not called on an
        // empty list.
        EXPECT_TRUE(names.empty()) << names.front();
    }
}

// The rate-limit file is ours: a link in its place is replaced, never followed into a file we did not make.
TEST(ClaudeStatusLine, ALinkInPlaceOfTheRateLimitFileIsReplacedAndItsTargetLeftAlone) {
    TemporaryFolder folder;
    const fs::path target = folder / "elsewhere" / "precious.txt";
    writeText(target, "not the program's");
    const fs::path rateLimits = folder / "support" / "claude-rate-limits.json";
    fs::create_directories(rateLimits.parent_path());
    fs::create_symlink(target, rateLimits);
    std::istringstream input(
        R"({"model":{"display_name":"Opus"},"rate_limits":{"five_hour":{"used_percentage":12,"resets_at":1900000000}}})");
    ::testing::internal::CaptureStdout();
    // Calls the status line code directly, without a script or a wrapped command, so the name goes
    // to this process's own standard output and has to be captured.
    EXPECT_EQ(Connector::run(input, rateLimits, {}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Opus");
    EXPECT_EQ(read(target), "not the program's");
    // Looks at the path itself and does not follow it. A write through the link would have left it
    // in place and put the JSON into the other file.
    EXPECT_FALSE(fs::is_symlink(rateLimits));
    EXPECT_EQ(modeOf(rateLimits), 0600U);
    EXPECT_TRUE(parseJson(read(rateLimits)).has_value());
}

// The script and the backup are the program's own files: a link planted in their place is replaced by the
// file, and whatever it points to is neither changed nor created.
TEST(ClaudeStatusLine, ALinkInPlaceOfTheScriptOrBackupIsReplacedAndItsTargetLeftAlone) {
    // The pointer to a member function lets one loop plant the link at either file's path. A
    // dangling link needs its own case because opening it for writing would create the target.
    struct Case {
        const char* name;
        fs::path (Connector::*path)() const;
        bool targetExists;
    };
    const std::vector<Case> cases = {
        {"script, link to a file", &Connector::script, true},
        {"script, dangling link", &Connector::script, false},
        {"backup, link to a file", &Connector::backup, true},
        {"backup, dangling link", &Connector::backup, false},
    };
    for (const auto& [name, path, targetExists] : cases) {
        SCOPED_TRACE(name);
        Scratch s;
        const auto target = s.folder / "elsewhere" / "profile";
        // The target's folder exists even for a dangling link, so a write through the link would
        // succeed and be noticed, not fail for want of a folder.
        createFolders(target.parent_path());
        if (targetExists) {
            writeText(target, "the user's own file\n");
            ::chmod(target.c_str(), 0644);
        }
        const fs::path planted = (s.connector.*path)();
        createFolders(planted.parent_path());
        fs::create_symlink(target, planted);

        s.connector.connect();
        EXPECT_EQ(s.connector.status().kind, Kind::connected);
        EXPECT_FALSE(fs::is_symlink(planted));
        EXPECT_TRUE(fs::is_regular_file(planted));
        if (targetExists) {
            EXPECT_EQ(read(target), "the user's own file\n");
            EXPECT_EQ(modeOf(target), 0644U);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        // Both files are checked whichever was planted, because one connect writes the two of
        // them.
        EXPECT_EQ(read(s.connector.script()), s.connector.scriptText());
        EXPECT_EQ(modeOf(s.connector.script()), 0700U);
        EXPECT_EQ(modeOf(s.connector.backup()), 0600U);
        s.connector.disconnect();
        EXPECT_EQ(s.connector.status().kind, Kind::notConnected);
    }
}

// A connect or disconnect killed half-way leaves temporary files beside the settings, the backup and the
// script; those old enough are removed, and nothing else.
TEST(ClaudeStatusLine, StaleTemporaryFilesAreRemoved) {
    Scratch s;
    const fs::path claude = s.home / ".claude";
    // A temporary name is a dot, the final file's name, another dot and six characters. A further
    // suffix, or the name of a file the connector does not write, has to be kept, however old it
    // is.
    const std::vector<std::pair<fs::path, bool>> files = {
        {claude / ".settings.json.Ab12Cd", true},
        {claude / ".settings.json.quillabode-backup.Xy34Zw", true},
        {claude / "scripts" / ".quillabode-statusline.sh.Qr56St", true},
        {claude / ".settings.json.Ab12Cd.kept", false},
        {claude / ".credentials.json.Ab12Cd", false},
        {claude / "scripts" / ".other.sh.Qr56St", false},
    };
    for (const auto& [file, removed] : files) {
        writeText(file, "partial");
        // The age is set after writing, since the write itself makes the file new. The file
        // written after the loop keeps its fresh time and must survive.
        setModifiedAgo(file, 120);
    }
    writeText(claude / ".settings.json.Fresh1", "partial"); // may be written right now
    s.connector.removeStaleFiles();
    for (const auto& [file, removed] : files)
        EXPECT_EQ(fs::exists(file), !removed) << file;
    EXPECT_TRUE(fs::exists(claude / ".settings.json.Fresh1"));
}
