/*
 * Checks how hook entries for an agent are merged into its settings file and taken out again,
 * together with the script they run and the backup needed to undo it. Connect writes all three;
 * disconnect restores the settings from the backup and swaps the script for a neutral one. The
 * tests disturb this at different points: edits between two calls, writes from a step observer
 * inside a call, planted links, leftover files and many processes at once. The lasting state is in
 * the files, so two connectors over the same paths act on one installation.
 */
#include "DodiAgentScriptSupport.hpp"

#include "Dodi/DodiAgentConnector.hpp"
#include "Dodi/DodiAgentEvent.hpp"
#include "Dodi/DodiAgentHook.hpp"
#include "Dodi/DodiHookSettings.hpp"
#include "Foundation/Base64.hpp"
#include "Foundation/Json.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;
namespace H = DodiHookSettings;

namespace {

// Follows links and reports the target's permission bits. The value for a failed stat is larger
// than any masked mode, so an absent file fails every mode check instead of passing one by chance.
unsigned fileModeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
}

// A missing file reads as fixed text, so a test can compare before and after even when there is no
// file: equal markers mean that nothing was created in between.
std::string readFile(const fs::path& path) {
    std::error_code error;
    return readWholeFile(path, error).value_or("<missing>");
}

// The paths build on the folder, so the order of the members matters. The support folder lies
// inside the temporary home, which keeps scripts and backups out of the real one.
struct ConnectorScratch {
    TemporaryFolder folder;
    fs::path home = folder / "home";
    fs::path support = home / ".local/share/Quillabode";
    // Makes a new connector at each call, so what a test sees through a second one comes from the
    // files and not from memory.
    DodiAgentConnector connector(DodiProvider agent) const { return {home, agent, support, agentsHelper()}; }
};

// Other exception types pass through and end the test. When nothing is thrown, the recorded
// failure counts, whatever value is returned after it.
H::Failure connectorFailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const H::Error& error) {
        return error.failure();
    }
    ADD_FAILURE() << "no failure";
    return H::Failure::invalid;
}

} // namespace

TEST(DodiAgentConnector, FreshCodexConnectAndDisconnect) {
    ConnectorScratch scratch;
    const auto connector = scratch.connector(DodiProvider::codex);
    EXPECT_FALSE(connector.connected());
    connector.connect(false);
    EXPECT_TRUE(connector.connected());
    EXPECT_FALSE(connector.includesProject());
    EXPECT_EQ(connector.settings(), scratch.home / ".codex/hooks.json");
    EXPECT_EQ(fileModeOf(connector.settings()), 0600U);
    EXPECT_EQ(fileModeOf(connector.script()), 0700U);
    EXPECT_EQ(fileModeOf(scratch.support), 0700U);
    const auto backupPath = scratch.support / "dodi-codex-hooks-backup.json";
    EXPECT_EQ(fileModeOf(backupPath), 0600U);
    const auto hooks = Json::parse(readFile(connector.settings())).at("hooks");
    EXPECT_EQ(hooks.size(), 4U);
    // The backup keeps the texts in Base64, so their exact bytes survive inside JSON. For a
    // missing file the original is an empty object, and existed is false: that flag is what tells
    // disconnect to remove the file and not to write the empty object back.
    const auto backup = Json::parse(readFile(backupPath));
    EXPECT_EQ(backup.at("existed"), false);
    EXPECT_EQ(Base64::decode(backup.at("original").get<std::string>()), "{}\n");
    EXPECT_EQ(Base64::decode(backup.at("installed").get<std::string>()), readFile(connector.settings()));
    EXPECT_EQ(backup.at("command"), connector.command());

    connector.disconnect();
    EXPECT_FALSE(fs::exists(connector.settings()));
    // The script is replaced and not deleted, so a command that still points at it finds something
    // it can run.
    EXPECT_EQ(readFile(connector.script()), DodiAgentHook::neutralScript);
    EXPECT_EQ(fileModeOf(connector.script()), 0700U);
    EXPECT_FALSE(connector.connected());
    // Disconnecting twice is allowed and must not throw.
    connector.disconnect();

    // The neutral script is taken over without complaint.
    connector.connect(true);
    EXPECT_TRUE(connector.includesProject());
    EXPECT_EQ(readFile(connector.script()),
              DodiAgentHook::script(DodiProvider::codex, true, scratch.support, agentsHelper()));
}

TEST(DodiAgentConnector, ConnectingTwiceChangesNothing) {
    ConnectorScratch scratch;
    const auto connector = scratch.connector(DodiProvider::claude);
    connector.connect(true);
    const auto settings = readFile(connector.settings());
    const auto script = readFile(connector.script());
    // The argument differs from the first call, but while connected it has no effect: the project
    // choice stays true. To change it, disconnect first, as the end of the previous test does.
    connector.connect(false);
    EXPECT_EQ(readFile(connector.settings()), settings);
    EXPECT_EQ(readFile(connector.script()), script);
    EXPECT_TRUE(connector.includesProject());
}

TEST(DodiAgentConnector, UntouchedFileComesBackAndUserEditsStay) {
    ConnectorScratch scratch;
    const auto connector = scratch.connector(DodiProvider::claude);
    // The uneven spacing and the empty hooks object could not be rebuilt from parsed values, so an
    // exact match means the text came from the backup.
    const std::string original = "{\"permissions\": {\"allow\": [\"Bash(ls:*)\"]},\n   \"hooks\": {}}\n";
    writeText(connector.settings(), original);
    ::chmod(connector.settings().c_str(), 0644);
    connector.connect(false);
    // An existing file keeps its own mode of 0644, whereas a settings file that connect creates
    // gets 0600.
    EXPECT_EQ(fileModeOf(connector.settings()), 0644U);
    connector.disconnect();
    EXPECT_EQ(readFile(connector.settings()), original);
    EXPECT_EQ(fileModeOf(connector.settings()), 0644U);

    connector.connect(false);
    auto current = Json::parse(readFile(connector.settings()));
    // The user's group goes into the same hooks object that the connector uses, so disconnect
    // cannot drop the object as a whole. It has to pick out its own entries and remove events left
    // empty: Stop alone remains, with the user's group at index 0.
    current["hooks"]["Stop"].push_back({{"hooks", Json::array({{{"type", "command"}, {"command", "say done"}}})}});
    current["model"] = "opus";
    writeText(connector.settings(), H::encode(current));
    connector.disconnect();
    const auto restored = Json::parse(readFile(connector.settings()));
    EXPECT_EQ(restored.at("model"), "opus");
    EXPECT_EQ(restored.at("hooks").size(), 1U);
    EXPECT_EQ(restored.at("hooks").at("Stop")[0].at("hooks")[0].at("command"), "say done");
    // This file was edited after connect, so it is written by the encoder and not copied from the
    // backup; encoding it again gives the same text.
    EXPECT_EQ(readFile(connector.settings()), H::encode(restored));
}

TEST(DodiAgentConnector, RefusesWhatItCannotTellApart) {
    ConnectorScratch scratch;
    const auto connector = scratch.connector(DodiProvider::claude);

    writeText(connector.settings(), "[]");
    // Text that parses but is not an object gives an Error of kind invalid, while text that does
    // not parse gives a ParseError. Asking connected() about such a file returns false and does
    // not throw.
    EXPECT_EQ(connectorFailureOf([&] { connector.connect(false); }), H::Failure::invalid);
    writeText(connector.settings(), "{ nope");
    EXPECT_THROW(connector.connect(false), H::ParseError);
    EXPECT_EQ(readFile(connector.settings()), "{ nope");
    EXPECT_FALSE(connector.connected());

    // The meter's entries without a backup.
    writeText(connector.settings(), "{}");
    connector.connect(false);
    // Without the backup the entries in the settings cannot be undone, so they do not count as
    // connected. Connecting over them would also save them as the user's original, which is why it
    // is refused.
    fs::remove(scratch.support / "dodi-claude-hooks-backup.json");
    EXPECT_FALSE(connector.connected());
    const auto settings = readFile(connector.settings());
    EXPECT_EQ(connectorFailureOf([&] { connector.connect(false); }), H::Failure::missingBackup);
    EXPECT_EQ(readFile(connector.settings()), settings);
}

TEST(DodiAgentConnector, AnEditedScriptIsNeverTakenOver) {
    ConnectorScratch scratch;
    const auto connector = scratch.connector(DodiProvider::claude);
    connector.connect(false);
    writeText(connector.script(), "#!/bin/sh\necho mine\n");
    // The settings are still cleaned up, and the file goes because connect had created it. The
    // script no longer matches what was installed, so disconnect leaves it alone.
    connector.disconnect();
    EXPECT_EQ(readFile(connector.script()), "#!/bin/sh\necho mine\n");
    EXPECT_FALSE(connector.connected());
    EXPECT_FALSE(fs::exists(connector.settings()));

    // These settings are there to show the order of work: the edited script must be noticed before
    // anything is merged into them.
    writeText(connector.settings(), "{\"a\":1}");
    EXPECT_EQ(connectorFailureOf([&] { connector.connect(true); }), H::Failure::editedHelper);
    EXPECT_EQ(readFile(connector.script()), "#!/bin/sh\necho mine\n");
    EXPECT_EQ(readFile(connector.settings()), "{\"a\":1}");
    EXPECT_FALSE(connector.connected());
}

TEST(DodiAgentConnector, AWriteMeanwhileWinsAndARetryWorks) {
    ConnectorScratch scratch;
    auto connector = scratch.connector(DodiProvider::claude);
    writeText(connector.settings(), "{}\n");
    // The observer runs inside connect. A write at this step must still be noticed, so the
    // comparison with the text read at the start has to come after it.
    connector.setStepObserver([&](std::string_view step) {
        if (step == "reread") writeText(connector.settings(), "{\"theme\":\"dark\"}\n");
    });
    EXPECT_EQ(connectorFailureOf([&] { connector.connect(true); }), H::Failure::changed);
    EXPECT_EQ(readFile(connector.settings()), "{\"theme\":\"dark\"}\n");
    EXPECT_FALSE(connector.connected());
    // No live script is left behind, so the retry (with the other choice) is not refused as an edit.
    EXPECT_EQ(readFile(connector.script()), DodiAgentHook::neutralScript);
    connector.setStepObserver({});
    // The retry starts from the file as the other writer left it, so the theme key ends up beside
    // the new entries.
    connector.connect(false);
    EXPECT_TRUE(connector.connected());
    EXPECT_EQ(Json::parse(readFile(connector.settings())).at("theme"), "dark");

    // The same on the way out: the backup stays for another try and the user's write is kept.
    connector.setStepObserver([&](std::string_view step) {
        if (step == "reread") writeText(connector.settings(), "{\"late\":true}\n");
    });
    // The extra key makes the file differ from what was installed, so disconnect has to work from
    // the current content and not just put the backup back.
    auto current = Json::parse(readFile(connector.settings()));
    current["x"] = 1;
    writeText(connector.settings(), H::encode(current));
    EXPECT_EQ(connectorFailureOf([&] { connector.disconnect(); }), H::Failure::changed);
    EXPECT_EQ(readFile(connector.settings()), "{\"late\":true}\n");
    // The late write holds no hook entries at all, yet this is true: the backup that stayed behind
    // is what counts, and it keeps another disconnect possible.
    EXPECT_TRUE(connector.connected());
}

TEST(DodiAgentConnector, AFailureAfterTheSettingsWereWrittenKeepsTheBackup) {
    ConnectorScratch scratch;
    auto connector = scratch.connector(DodiProvider::codex);
    connector.setStepObserver([&](std::string_view step) {
        // The exception alone does not tell connect whether the entries reached the file. Here
        // they did, and clearing away the backup would leave entries that the next connect refuses
        // with missingBackup. The result must therefore be judged by the file's content.
        if (step == "settings") {
            // The merged bytes reach the file, then the step fails.
            const auto merged = H::merge("{}\n", DodiProvider::codex, connector.command());
            writeFileAtomically(connector.settings(), merged);
            throw FileError("disk full", std::make_error_code(std::errc::no_space_on_device));
        }
    });
    EXPECT_THROW(connector.connect(false), FileError);
    EXPECT_TRUE(connector.connected());
    connector.setStepObserver({});
    // The backup that was kept still records that there was no file before, so the disconnect
    // removes it.
    connector.disconnect();
    EXPECT_FALSE(fs::exists(connector.settings()));
}

TEST(DodiAgentConnector, LinkedSettingsAreWrittenThrough) {
    ConnectorScratch scratch;
    const auto connector = scratch.connector(DodiProvider::claude);
    const auto target = scratch.folder / "dotfiles/claude-settings.json";
    writeText(target, "{\"theme\": \"light\"}");
    createFolders(connector.settings().parent_path());
    fs::create_symlink(target, connector.settings());
    // Both directions have to write to the link's target. Replacing the link would leave the
    // user's linked copy behind, and restoring must then give that copy its exact old text.
    connector.connect(false);
    EXPECT_TRUE(fs::is_symlink(connector.settings()));
    EXPECT_TRUE(Json::parse(readFile(target)).contains("hooks"));
    connector.disconnect();
    EXPECT_TRUE(fs::is_symlink(connector.settings()));
    EXPECT_EQ(readFile(target), "{\"theme\": \"light\"}");
}

TEST(DodiAgentConnector, AHomeWithAQuoteRunsTheRightFile) {
    TemporaryFolder folder;
    // The quote would end a carelessly quoted word, and the part in brackets would then run as a
    // command and create a file named pwned. The last check looks for that file in the folder the
    // shell is started in.
    const auto home = folder / "o'neil $(touch pwned)";
    const DodiAgentConnector connector(home, DodiProvider::claude, home / ".local/share/Quillabode", agentsHelper());
    connector.connect(true);
    // This is how a quote is written inside a single-quoted word: close it, add the quote in
    // double quotes, open it again. The folder name thus begins as 'o'"'"'neil.
    EXPECT_NE(connector.command().find("'\"'\"'"), std::string::npos);
    const auto hooks = Json::parse(readFile(connector.settings())).at("hooks");
    const std::string command = hooks.at("UserPromptSubmit")[0].at("hooks")[0].at("command");
    EXPECT_EQ(command, connector.command());
    // The agents run the command through sh -c.
    const auto run = runShell(folder.path(), "sh -c " + DodiShellQuoting::quoted(command),
                              R"({"hook_event_name":"UserPromptSubmit","session_id":"q1","cwd":"/tmp"})");
    EXPECT_EQ(run.status, 0);
    const auto events = DodiAgentEvent::parseLines(readFile(connector.support() / "agent-events.jsonl"));
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].sessionID, "q1");
    EXPECT_FALSE(fs::exists(folder / "pwned"));
}

// An earlier version installed a script that starts the agents tool; today's starts the helper. While connected
// the script is brought up to date; what the user owns (the settings, an edited script) is not touched.
TEST(DodiAgentConnector, AScriptOfAnEarlierVersionIsReplacedWhileConnected) {
    ConnectorScratch scratch;
    // Same home, agent and support folder, another helper: this puts the earlier script text at
    // the path the current connector uses.
    const DodiAgentConnector earlier(scratch.home, DodiProvider::claude, scratch.support, agentsTool());
    earlier.connect(true);
    const auto connector = scratch.connector(DodiProvider::claude);
    const std::string settings = readFile(connector.settings());
    // Runs the hook the way an agent does and returns its exit status. The session names tell the
    // two runs apart in the event log.
    const auto hookRun = [&](const std::string& session) {
        return runShell(scratch.folder.path(), "sh -c " + DodiShellQuoting::quoted(connector.command()),
                        R"({"hook_event_name":"UserPromptSubmit","session_id":")" + session + R"(","cwd":"/tmp"})")
            .status;
    };
    // Until then the earlier script keeps working.
    EXPECT_EQ(hookRun("before"), 0);

    // The update takes no project argument, so it has to carry the choice over from the installed
    // script: the text expected below is the one generated with true.
    EXPECT_TRUE(connector.updateScript());
    const std::string today = DodiAgentHook::script(DodiProvider::claude, true, scratch.support, agentsHelper());
    EXPECT_EQ(readFile(connector.script()), today);
    EXPECT_EQ(fileModeOf(connector.script()), 0700U);
    EXPECT_EQ(fileModeOf(scratch.support / "dodi-claude-hooks-backup.json"), 0600U);
    EXPECT_EQ(readFile(connector.settings()), settings);
    EXPECT_TRUE(connector.includesProject());
    // The script is current now, so a second call changes nothing and says so.
    EXPECT_FALSE(connector.updateScript());
    EXPECT_EQ(hookRun("after"), 0);
    const auto events = DodiAgentEvent::parseLines(readFile(scratch.support / "agent-events.jsonl"));
    // The earlier and the new script append to the same log, so the first event is still there.
    // The size is asserted because index 1 is read next.
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[1].sessionID, "after");
    EXPECT_EQ(events[1].cwd, "/tmp");

    // The backup knows the new script: disconnecting neutralises it and gives the settings back.
    connector.disconnect();
    EXPECT_EQ(readFile(connector.script()), DodiAgentHook::neutralScript);
    EXPECT_FALSE(fs::exists(connector.settings()));
}

TEST(DodiAgentConnector, OnlyAnUntouchedEarlierScriptIsReplaced) {
    // Each change breaks one condition for an update: the script must be unedited, it must exist,
    // and the agent must be connected.
    const std::vector<std::pair<std::string, std::function<void(const DodiAgentConnector&)>>> cases = {
        {"edited", [](const DodiAgentConnector& c) { writeText(c.script(), readFile(c.script()) + "# mine\n"); }},
        {"removed", [](const DodiAgentConnector& c) { fs::remove(c.script()); }},
        {"disconnected", [](const DodiAgentConnector& c) { c.disconnect(); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        ConnectorScratch scratch;
        const DodiAgentConnector earlier(scratch.home, DodiProvider::codex, scratch.support, agentsTool());
        earlier.connect(false);
        change(earlier);
        // In the removed case this reads as the missing marker both times, which shows that the
        // script was not created again. The backup is compared as well, since a refused update
        // must not leave it describing another script.
        const std::string script = readFile(earlier.script());
        const std::string backup = readFile(scratch.support / "dodi-codex-hooks-backup.json");
        EXPECT_FALSE(scratch.connector(DodiProvider::codex).updateScript());
        EXPECT_EQ(readFile(earlier.script()), script);
        EXPECT_EQ(readFile(scratch.support / "dodi-codex-hooks-backup.json"), backup);
    }
}

// Twenty copies of the tool at once against one settings file, connecting or disconnecting: whatever order they
// ran in, the state they leave is one the tool can undo, and undoing it gives the user's file back unchanged.
TEST(DodiAgentConnector, ManyConnectsAndDisconnectsAtOnceLeaveAStateTheToolCanUndo) {
    ConnectorScratch scratch;
    const std::string original = "{\n  \"model\": \"opus\",\n  \"theme\": \"dark\"\n}\n";
    writeText(scratch.home / ".claude" / "settings.json", original);
    // The support folder's parent is passed as the data folder, so the started processes and the
    // connector in this test work on the same files.
    const std::string environment = "HOME=" + DodiShellQuoting::quoted(scratch.home.string()) + " XDG_DATA_HOME=" +
                                    DodiShellQuoting::quoted(scratch.support.parent_path().string());
    const std::string tool = environment + " " + DodiShellQuoting::quoted(agentsTool());
    const auto connector = scratch.connector(DodiProvider::claude);
    for (const char* mix : {"connect", "mixed"}) {
        SCOPED_TRACE(mix);
        std::string line;
        for (int i = 0; i < 20; ++i) {
            // In the mixed round even numbers connect and odd ones disconnect, ten of each; in the
            // other round all twenty connect.
            const bool connect = std::string(mix) == "connect" || i % 2 == 0;
            line += tool + (connect ? " connect claude" : " disconnect claude") + " >/dev/null 2>&1 & ";
        }
        line += "wait";
        // A plain wait returns 0 whatever the background commands did, so this shows only that the
        // shell ran. Single copies may fail; what counts is the state they leave.
        ASSERT_EQ(runShell(scratch.folder.path(), line).status, 0);

        const std::string settings = readFile(connector.settings());
        // Which process finishes last is open, so both outcomes are accepted, but nothing in
        // between: either the entries are there and known to be, or the file has its original
        // bytes.
        if (connector.connected()) {
            EXPECT_TRUE(settings.find(connector.command()) != std::string::npos);
        } else {
            EXPECT_EQ(settings, original);
        }
        // One disconnect has to succeed from either state. It also gives the second round the
        // original file to start from.
        const auto status = runShell(scratch.folder.path(), tool + " disconnect claude");
        EXPECT_EQ(status.status, 0) << status.err;
        EXPECT_EQ(status.out, "hooks: not connected\nstatus line: not connected\n");
        EXPECT_EQ(readFile(connector.settings()), original);
    }
}

// A connect or disconnect killed while it wrote the backup or the script leaves its temporary file; the next
// one removes those that are old enough, and nothing else.
TEST(DodiAgentConnector, StaleTemporaryFilesOfTheBackupAndScriptAreRemoved) {
    for (const char* action : {"connect", "disconnect"}) {
        SCOPED_TRACE(action);
        ConnectorScratch scratch;
        const auto connector = scratch.connector(DodiProvider::claude);
        // Connecting comes before the leftovers are planted. Done afterwards, it would remove them
        // itself and leave the disconnect nothing to show.
        if (std::string(action) == "disconnect") connector.connect(false);
        const std::vector<std::pair<std::string, bool>> leftovers = {
            {".dodi-claude-hooks-backup.json.Ab12Cd", true},
            {".dodi-claude-hook.sh.Xy34Zw", true},
            {".dodi-codex-hook.sh.Xy34Zw", false}, // the other agent's, which its own connector tidies
            {".agent-events.jsonl.Ab12Cd", false},
        };
        for (const auto& [name, removed] : leftovers) {
            writeText(scratch.support / name, "partial");
            // Writing sets a new time, so the age has to be set after it; the fresh file below is
            // left as written.
            setModifiedAgo(scratch.support / name, 120);
        }
        writeText(scratch.support / ".dodi-claude-hook.sh.Fresh1", "partial"); // may be written right now
        if (std::string(action) == "connect")
            connector.connect(false);
        else
            connector.disconnect();
        for (const auto& [name, removed] : leftovers)
            EXPECT_EQ(fs::exists(scratch.support / name), !removed) << name;
        EXPECT_TRUE(fs::exists(scratch.support / ".dodi-claude-hook.sh.Fresh1"));
    }
}

// The script and the backup are the program's own files: a link planted in their place is replaced by the
// file and never written through, so nothing appears where a dangling link points.
TEST(DodiAgentConnector, ALinkInPlaceOfTheScriptOrBackupIsReplacedNotWrittenThrough) {
    for (const bool isScript : {true, false}) {
        SCOPED_TRACE(isScript ? "script" : "backup");
        ConnectorScratch scratch;
        const auto connector = scratch.connector(DodiProvider::claude);
        const auto target = scratch.folder / "elsewhere" / "planted";
        // The folder is there but the file is not, so a write through the link would work and
        // create it, which is what the test looks for.
        createFolders(target.parent_path());
        const fs::path planted = isScript ? connector.script() : scratch.support / "dodi-claude-hooks-backup.json";
        createFolders(planted.parent_path());
        fs::create_symlink(target, planted);
        if (isScript) {
            connector.connect(false);
        } else {
            // A backup in place reads as connected: the dangling link reads as none, so a connect goes on.
            EXPECT_TRUE(connector.connected());
            connector.connect(false);
        }
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::is_symlink(planted));
        EXPECT_TRUE(fs::is_regular_file(planted));
        // Both files are checked in each round, since connect writes both whichever one was
        // planted as a link.
        EXPECT_EQ(fileModeOf(connector.script()), 0700U);
        EXPECT_EQ(fileModeOf(scratch.support / "dodi-claude-hooks-backup.json"), 0600U);
        EXPECT_TRUE(connector.connected());
        connector.disconnect();
        EXPECT_FALSE(connector.connected());
        EXPECT_FALSE(fs::exists(target));
    }
}

// A link to the user's file in place of the script is no script of ours: the connect refuses and the file
// keeps its bytes and its mode.
TEST(DodiAgentConnector, ALinkToAUsersFileInPlaceOfTheScriptIsRefused) {
    ConnectorScratch scratch;
    const auto connector = scratch.connector(DodiProvider::claude);
    const auto target = scratch.folder / "elsewhere" / ".profile";
    writeText(target, "export PATH\n");
    ::chmod(target.c_str(), 0644);
    createFolders(connector.script().parent_path());
    fs::create_symlink(target, connector.script());
    // Read through the link, the file holds text that the connector did not generate, so it is
    // handled like an edited script. A dangling link reads as no script at all, which is why the
    // test above can replace it.
    EXPECT_EQ(connectorFailureOf([&] { connector.connect(false); }), H::Failure::editedHelper);
    EXPECT_EQ(readFile(target), "export PATH\n");
    EXPECT_EQ(fileModeOf(target), 0644U);
    EXPECT_FALSE(connector.connected());
}
