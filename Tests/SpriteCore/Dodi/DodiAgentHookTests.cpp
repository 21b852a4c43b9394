/*
 * Checks how a hook's JSON input becomes one line in the shared events file. Some tests call the
 * DodiAgentHook functions directly; others install the generated shell script in a scratch folder
 * and run it as a separate process. Many written lines are parsed again with
 * DodiAgentEvent::parse, so writer and reader are held to the same format. Writers take turns
 * through a lock, a folder whose "pid" file names the holder by process ID and start time, and the
 * last tests cover when it is waited for, broken or left alone.
 */
#include "DodiAgentScriptSupport.hpp"

#include "Dodi/DodiAgentEvent.hpp"
#include "Dodi/DodiAgentHook.hpp"
#include "Foundation/Json.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quillabode;
using namespace quillabode::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Has a fourth decimal so that the cut to milliseconds shows: the lines must carry 1767225600.123.
constexpr double now = 1'767'225'600.1234;

// Each input carries a prompt, so the exact comparisons below would fail if its text reached the
// written line. Further members must begin with a comma, and the arguments are pasted in without
// escaping.
std::string input(const std::string& event, const std::string& extra = "", const std::string& session = "sess-1") {
    return R"({"hook_event_name":")" + event + R"(","session_id":")" + session + R"(","prompt":"secret")" + extra + "}";
}

// A missing line becomes a default Json value, so the comparison after it fails in the normal way
// instead of reading an empty optional.
Json lineOf(const std::optional<std::string>& text) { return text ? Json::parse(*text) : Json(); }

// A missing file counts as empty, so "nothing written" looks the same whether or not the file
// exists. The newline at the end adds no empty entry: "a\nb\n" gives two.
std::vector<std::string> lines(const fs::path& file) {
    std::error_code error;
    const auto text = readWholeFile(file, error).value_or("");
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        // Without this stop, adding one to npos would wrap to 0 and the loop would start again
        // from the beginning of the text.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

/// A hook script installed in a scratch support folder, run as the agents run it.
struct InstalledHook {
    // Members are set up in the order they are declared and each path builds on an earlier one, so
    // the scratch folder has to stay first. It is also destroyed last.
    TemporaryFolder scratch;
    fs::path support = scratch / "support";
    fs::path script = support / "dodi-claude-hook.sh";
    fs::path events = support / "agent-events.jsonl";
    fs::path lock = support / "agent-events.lock";

    // Replaces the default script path with one named after the agent. The file mode lets the
    // owner execute it, since run starts it as a command and not through an explicit shell.
    explicit InstalledHook(DodiProvider agent = DodiProvider::claude, bool project = true) {
        script = support / ("dodi-" + std::string(toString(agent)) + "-hook.sh");
        writeFileAtomically(script, DodiAgentHook::script(agent, project, support, agentsHelper()), {.fileMode = 0700});
    }
    // The helper's leak check at exit costs much time on a loaded machine; one test keeps it.
    bool checkLeaks = false;
    // TERM_PROGRAM is removed so that the terminal in which the tests are started does not decide
    // the host that the hook reports.
    ShellRun run(const std::string& text) {
        const std::string leaks = checkLeaks ? "" : "ASAN_OPTIONS=detect_leaks=0 ";
        return runShell(scratch.path(), "env -u TERM_PROGRAM " + leaks + DodiShellQuoting::quoted(script.string()),
                        text);
    }
};

// Reads the start time separately from DodiAgentHook::processStartTime, so the two can be
// compared. Process IDs are reused, and only the ID together with the start time names one
// process.
std::string ownStartTime() {
    std::ifstream file("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The second field is the command name in parentheses and may itself contain spaces or
    // parentheses. Searching for the last ")" and skipping two characters lands on the third field
    // whatever the name is.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // Twenty reads from the third field end on field 22, which Linux defines as the start time.
    for (int i = 0; i < 20; ++i)
        rest >> field;
    return field;
}

} // namespace

// The agent and the project option stand at the top of the script and the paths follow in single
// quotes. Equal arguments must give equal text, so an installed script can be compared with a
// fresh one.
TEST(DodiAgentHook, ScriptText) {
    const auto codex =
        DodiAgentHook::script(DodiProvider::codex, false, "/home/ann/.local/share/Quillabode", "/usr/bin/qa");
    EXPECT_TRUE(codex.starts_with("#!/bin/sh\nQB_AGENT='codex'\nQB_PROJECT='0'\n"));
    EXPECT_TRUE(codex.ends_with("\nexit 0\n"));
    EXPECT_NE(codex.find("\nQB_DIR='/home/ann/.local/share/Quillabode'\nQB_HELPER='/usr/bin/qa'\n"), std::string::npos);
    EXPECT_EQ(codex,
              DodiAgentHook::script(DodiProvider::codex, false, "/home/ann/.local/share/Quillabode", "/usr/bin/qa"));
    // A single quote cannot stand inside a single-quoted shell word. The word is therefore closed,
    // the quote added inside double quotes, and the word reopened, which turns o'neil into
    // 'o'"'"'neil'. The space in the helper's path needs nothing beyond the outer quotes.
    const auto claude = DodiAgentHook::script(DodiProvider::claude, true, "/home/o'neil/q", "/opt/q b/qa");
    EXPECT_TRUE(claude.starts_with("#!/bin/sh\nQB_AGENT='claude'\nQB_PROJECT='1'\n"));
    EXPECT_NE(claude.find("\nQB_DIR='/home/o'\"'\"'neil/q'\nQB_HELPER='/opt/q b/qa'\n"), std::string::npos);
    EXPECT_EQ(DodiAgentHook::neutralScript.size(), 17U);
}

// Uses paths with a quote and a space, so the quoting is checked along with the fixed text. If
// shellcheck is not installed the shell returns a failure status and the test fails; it is not
// skipped.
TEST(DodiAgentHook, ScriptsPassShellcheck) {
    TemporaryFolder scratch;
    const auto path = scratch / "hook.sh";
    writeFileAtomically(path, DodiAgentHook::script(DodiProvider::claude, true, "/home/o'neil/q", "/opt/q b/qa"));
    const auto run = runShell(scratch.path(), "shellcheck -s sh " + DodiShellQuoting::quoted(path.string()));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    writeFileAtomically(path, std::string(DodiAgentHook::neutralScript));
    EXPECT_EQ(runShell(scratch.path(), "shellcheck -s sh " + DodiShellQuoting::quoted(path.string())).status, 0);
}

// The agents report the same moment through different hooks. A permission request comes as a
// Notification from Claude and as a PermissionRequest from Codex, and each form is ignored when it
// comes from the other agent.
TEST(DodiAgentHook, EventsWritten) {
    struct Case {
        DodiProvider agent;
        std::string input;
        std::optional<std::string> event;
    };
    using P = DodiProvider;
    // The session rule is narrower here than in the reader: "Zürich" gives no line, although parse
    // accepts letters outside ASCII. The limit of 128 characters is the same on both sides.
    const Case cases[] = {
        {P::claude, input("UserPromptSubmit"), "working"},
        {P::codex, input("UserPromptSubmit"), "working"},
        {P::claude, input("Notification", R"(,"notification_type":"idle_prompt")"), "done"},
        {P::claude, input("Notification", R"(,"notification_type":"permission_prompt")"), "needs_you"},
        {P::claude, input("Notification", R"(,"notification_type":"auth_success")"), std::nullopt},
        {P::codex, input("Notification", R"(,"notification_type":"permission_prompt")"), std::nullopt},
        {P::codex, input("PermissionRequest"), "needs_you"},
        {P::claude, input("PermissionRequest"), std::nullopt},
        {P::claude, input("Stop"), "done"},
        {P::codex, input("Interrupt"), "done"},
        {P::claude, input("PreToolUse"), std::nullopt},
        {P::claude, input("Stop", "", "a b"), std::nullopt},
        {P::claude, input("Stop", "", "a/b"), std::nullopt},
        {P::claude, input("Stop", "", std::string(129, 'a')), std::nullopt},
        {P::claude, input("Stop", "", std::string(128, 'a')), "done"},
        {P::claude, input("Stop", "", "Zürich"), std::nullopt},
        {P::claude, R"({"hook_event_name":"Stop","session_id":5})", std::nullopt},
        {P::claude, "[1]", std::nullopt},
        {P::claude, "not json", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto line = DodiAgentHook::eventLine(c.input, c.agent, false, {}, now);
        if (!c.event) {
            EXPECT_FALSE(line) << c.input;
            continue;
        }
        ASSERT_TRUE(line) << c.input;
        // Comparing the text alone would not show that the reader accepts the line, so it goes
        // through the real parser before its fields are checked.
        const auto event = DodiAgentEvent::parse(*line);
        ASSERT_TRUE(event) << *line;
        EXPECT_EQ(toString(event->event), *c.event) << c.input;
        EXPECT_EQ(event->agent, c.agent);
    }
}

TEST(DodiAgentHook, LineFieldsAndProjectOption) {
    // Both values are given in a raw form: the ID of a helper process and a device without
    // "/dev/". The results below must show them as the main application's ID and the full path.
    const DodiAgentHook::Host host{"com.microsoft.VSCode.helper", "pts/4"};
    const std::string withCwd = input("UserPromptSubmit", R"(,"cwd":"/home/ann/shop","transcript_path":"/t")");

    // With the project option off, the folder and device are left out even though both are known,
    // while the terminal ID is still written.
    const auto bare = lineOf(DodiAgentHook::eventLine(withCwd, DodiProvider::claude, false, host, now));
    EXPECT_EQ(bare, Json::parse(R"({"agent":"claude","event":"working","session_id":"sess-1","ts":1767225600.123,)"
                                R"("terminal_bundle_id":"com.microsoft.VSCode"})"));
    // Compares text instead of parsed JSON, which also fixes the order of the members and the
    // three decimals of the time. With an empty host there is no terminal ID at all.
    const auto text = *DodiAgentHook::eventLine(withCwd, DodiProvider::claude, false, {}, now);
    EXPECT_EQ(text, R"({"agent":"claude","event":"working","session_id":"sess-1","ts":1767225600.123})");

    const auto full = lineOf(DodiAgentHook::eventLine(withCwd, DodiProvider::claude, true, host, now));
    EXPECT_EQ(full.at("cwd"), "/home/ann/shop");
    EXPECT_EQ(full.at("tty"), "/dev/pts/4");

    const auto insiders = lineOf(
        DodiAgentHook::eventLine(withCwd, DodiProvider::claude, true, {"com.microsoft.VSCodeInsiders", "tty2"}, now));
    EXPECT_EQ(insiders.at("terminal_bundle_id"), "com.microsoft.VSCodeInsiders");
    EXPECT_EQ(insiders.at("tty"), "/dev/tty2");
    // An ID without a dot and an unknown device name are dropped, and the line is written without
    // them.
    EXPECT_FALSE(lineOf(DodiAgentHook::eventLine(withCwd, DodiProvider::claude, true, {"nodot", "bogus"}, now))
                     .contains("terminal_bundle_id"));

    // A folder the reader would refuse is left out, the rest of the line is written and read back.
    for (const std::string& cwd :
         std::vector<std::string>{R"("src/app")", R"("/home/a\tb")", R"("/home/\u200d-notes")", R"("/x\u200e")",
                                  R"("/x\u0085")", R"(5)", "\"/" + std::string(1024, 'a') + "\""}) {
        // Each value is a piece of JSON with its own quotes, which allows the bare number 5 among
        // them. The last is a slash plus 1024 letters, one more than the longest folder path.
        const auto line =
            DodiAgentHook::eventLine(input("Stop", ",\"cwd\":" + cwd), DodiProvider::claude, true, {}, now);
        ASSERT_TRUE(line) << cwd;
        EXPECT_FALSE(Json::parse(*line).contains("cwd")) << cwd;
        EXPECT_TRUE(DodiAgentEvent::parse(*line)) << cwd;
    }
    const auto emoji = DodiAgentHook::eventLine(input("Stop", R"(,"cwd":"/home/ann/\ud83d\udc69-notes")"),
                                                DodiProvider::claude, true, {}, now);
    ASSERT_TRUE(emoji);
    EXPECT_TRUE(Json::parse(*emoji).contains("cwd"));
    EXPECT_TRUE(DodiAgentEvent::parse(*emoji));
}

// The new line counts towards the 200. With 200 old lines the oldest, n = 0, has to go, and the
// file runs from n = 1 to the new line.
TEST(DodiAgentHook, FileKeepsTheNewestLines) {
    std::string old;
    for (int i = 0; i < 200; ++i)
        old += "{\"n\":" + std::to_string(i) + "}\n";
    auto text = DodiAgentHook::appendedFile(old, "NEW");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200);
    EXPECT_TRUE(text.starts_with("{\"n\":1}\n"));
    EXPECT_TRUE(text.ends_with("{\"n\":199}\nNEW\n"));

    // 409,601 is one more than 200 times 2,048, and nothing of such an old text is kept. A missing
    // file is treated like an empty one.
    EXPECT_EQ(DodiAgentHook::appendedFile(std::string(409'601, 'x'), "NEW"), "NEW\n");
    EXPECT_EQ(DodiAgentHook::appendedFile(std::nullopt, "NEW"), "NEW\n");
    // The empty line and the one of 2,049 characters are dropped. The last old line had no newline
    // and gets one, so the new line does not run into it.
    EXPECT_EQ(DodiAgentHook::appendedFile("a\n\n" + std::string(2049, 'b') + "\nc", "NEW"), "a\nc\nNEW\n");
    // 2,048 UTF-16 units: 1,024 letters beyond the basic plane are 4,096 bytes and still kept.
    std::string wide;
    for (int i = 0; i < 1024; ++i)
        wide += "\xf0\x9f\x98\x80";
    // The extra x brings the second line to 2,049 units, so only the first is kept.
    EXPECT_EQ(DodiAgentHook::appendedFile(wide + "\n" + wide + "x", "NEW"), wide + "\nNEW\n");
    // A byte that is not UTF-8 discards the whole old text, including the good line "a" before it.
    EXPECT_EQ(DodiAgentHook::appendedFile("a\n\xff\n", "NEW"), "NEW\n");
}

TEST(DodiAgentHook, HostsAndDevices) {
    // Linux cuts process names to 15 characters, so the table has to hold the shortened
    // "gnome-terminal-" and not the full program name.
    EXPECT_EQ(DodiAgentHook::bundleIDForProcess("gnome-terminal-"), "org.gnome.Terminal");
    EXPECT_EQ(DodiAgentHook::bundleIDForProcess("tmux: server"), "io.github.tmux");
    EXPECT_FALSE(DodiAgentHook::bundleIDForProcess("bash"));
    EXPECT_EQ(DodiAgentHook::processNamesForBundleID("org.invisible-island.xterm"), std::vector<std::string>{"xterm"});
    EXPECT_TRUE(DodiAgentHook::processNamesForBundleID("org.example.Missing").empty());
    EXPECT_EQ(DodiAgentHook::bundleIDForTermProgram("WezTerm"), "com.github.wez.wezterm");
    EXPECT_FALSE(DodiAgentHook::bundleIDForTermProgram("xterm-256color"));
    // In a Linux device number the major part starts at bit 8, and the minor part is the low 8
    // bits plus the bits from 20 up. Majors from 136 on are pseudo-terminals with 256 each, so 137
    // with minor 1 is 256 + 1 = 257. Bit 20 alone adds 256 to the minor, which gives pts/256. Zero
    // means that there is no terminal.
    EXPECT_EQ(DodiAgentHook::terminalName((136ULL << 8) | 3), "pts/3");
    EXPECT_EQ(DodiAgentHook::terminalName((137ULL << 8) | 1), "pts/257");
    EXPECT_EQ(DodiAgentHook::terminalName((136ULL << 8) | (0x1ULL << 20)), "pts/256");
    EXPECT_EQ(DodiAgentHook::terminalName((4ULL << 8) | 2), "tty2");
    EXPECT_FALSE(DodiAgentHook::terminalName(0));
    EXPECT_FALSE(DodiAgentHook::terminalName((5ULL << 8) | 1));
}

// The script runs inside the agent's own hook call, so it must print nothing and end with status
// 0, whether it writes a line or ignores the input.
TEST(DodiAgentHookScript, WritesOneLinePerEventAndNothingElse) {
    InstalledHook hook;
    hook.checkLeaks = true;
    auto run = hook.run(input("UserPromptSubmit", R"(,"cwd":"/home/ann/shop")"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    auto written = lines(hook.events);
    ASSERT_EQ(written.size(), 1U);
    const auto event = DodiAgentEvent::parse(written[0]);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->event, DodiAgentPhase::working);
    EXPECT_EQ(event->cwd, "/home/ann/shop");
    EXPECT_FALSE(fs::exists(hook.lock));
    struct stat info {};
    ASSERT_EQ(::stat(hook.events.c_str(), &info), 0);
    // Folders and session IDs end up in this file, so only its owner may read or write it.
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    EXPECT_EQ(hook.run(input("PreToolUse")).status, 0);
    EXPECT_EQ(hook.run("{").status, 0);
    // One byte more than 1 MiB, and blank as well. Together with the ignored hook and the broken
    // JSON it must leave the file at one line.
    run = hook.run(std::string(1'048'577, ' '));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(lines(hook.events).size(), 1U);
    // A large input below 1 MiB is still handled; the million letters of padding do not stop the
    // event from being written.
    run = hook.run(input("Stop", R"(,"pad":")" + std::string(1'000'000, 'p') + "\""));
    EXPECT_EQ(lines(hook.events).size(), 2U);
}

TEST(DodiAgentHookScript, WithoutTheProjectOptionNoFolderOrDeviceLeaves) {
    InstalledHook hook(DodiProvider::codex, false);
    EXPECT_EQ(hook.run(input("PermissionRequest", R"(,"cwd":"/home/ann/shop")")).status, 0);
    const auto written = lines(hook.events);
    ASSERT_EQ(written.size(), 1U);
    const auto line = Json::parse(written[0]);
    // The terminal ID is allowed but not demanded, because it depends on where the tests are run.
    // Any other key, such as the folder or the device, fails the test.
    for (const auto& [key, value] : line.items())
        EXPECT_TRUE(key == "agent" || key == "event" || key == "session_id" || key == "ts" ||
                    key == "terminal_bundle_id")
            << key;
    EXPECT_EQ(line.at("event"), "needs_you");
}

TEST(DodiAgentHookScript, StaleLocksAreBroken) {
    struct Case {
        std::string name;
        std::optional<std::string> pid;
        int age;
        bool written;
    };
    const std::string self = std::to_string(::getpid());
    // A lock that must stay is dated ahead, so a writer slowed by a loaded machine cannot see it age past 10 s.
    const int fresh = -3600;
    // The ID 999999999 is higher than Linux hands out, so that holder cannot exist. The test's own
    // ID with start time 1 belongs to a running process, but the times differ, so the real holder
    // is gone. With the true start time the holder is alive, and the lock is broken only once it
    // is older than 10 s.
    const Case cases[] = {
        {"no id, 11 s old", std::nullopt, 11, true},
        {"no id, fresh", std::nullopt, fresh, false},
        {"holder gone", "999999999 12345", 0, true},
        {"id reused by a later process", self + " 1", 0, true},
        {"live holder", self + " " + ownStartTime(), fresh, false},
        {"live holder, 11 s old", self + " " + ownStartTime(), 11, true},
    };
    for (const auto& c : cases) {
        InstalledHook hook;
        createFolders(hook.lock, 0700);
        if (c.pid) writeText(hook.lock / "pid", *c.pid + "\n");
        // Has to come after the pid file is written, because adding a file to a folder sets the
        // folder's modification time to the present.
        setModifiedAgo(hook.lock, c.age);
        // A run that cannot get the lock still ends with status 0; its event is simply not
        // written.
        EXPECT_EQ(hook.run(input("Stop")).status, 0) << c.name;
        EXPECT_EQ(lines(hook.events).size(), c.written ? 1U : 0U) << c.name;
        // A writer that gave up leaves the other holder's lock alone.
        EXPECT_EQ(fs::exists(hook.lock), !c.written) << c.name;
    }
}

// The 195 old lines leave room for five more, so runs have to add and trim lines at the same
// moment. A lost update or a half-written line would show in the counts or in the parse of each
// line.
TEST(DodiAgentHookScript, TwentyRunsAtOnceLeaveValidLines) {
    InstalledHook hook;
    std::string old;
    for (int i = 0; i < 195; ++i)
        old += R"({"agent":"claude","event":"done","session_id":"old-)" + std::to_string(i) +
               R"(","ts":1767225600})"
               "\n";
    writeFileAtomically(hook.events, old);
    std::string inputs;
    for (int i = 0; i < 20; ++i) {
        const auto file = hook.scratch / ("in-" + std::to_string(i));
        writeFileAtomically(file, input("UserPromptSubmit", "", "run-" + std::to_string(i)));
        // A plain "wait" does not report the status of the background jobs, so each failure is
        // turned into output, which the test expects to be empty.
        inputs += DodiShellQuoting::quoted(hook.script.string()) + " <" + DodiShellQuoting::quoted(file.string()) +
                  " || echo failed & ";
    }
    const auto run = runShell(hook.scratch.path(), "export ASAN_OPTIONS=detect_leaks=0; " + inputs + "wait");
    EXPECT_EQ(run.out, "");
    const auto written = lines(hook.events);
    EXPECT_LE(written.size(), 200U);
    // Passes as soon as one run has added its line. An exact 200 cannot be demanded, since a run
    // that gives up on the lock also ends without an error.
    EXPECT_GT(written.size(), 195U);
    for (const auto& line : written)
        EXPECT_TRUE(DodiAgentEvent::parse(line)) << line;
    EXPECT_FALSE(fs::exists(hook.lock));
}

TEST(DodiAgentLock, StaleLocksAreBrokenAndLiveOnesWaitedFor) {
    struct Case {
        std::string name;
        std::optional<std::string> pid;
        int age;
        bool taken;
        int pauses;
    };
    const std::string self = std::to_string(::getpid());
    const std::string live = self + " " + ownStartTime();
    const int fresh = -3600;
    // The last number counts the pauses between tries. A stale lock is broken at the first try and
    // taken at the second, which makes one pause. A lock that stays uses up all 20 tries with 19
    // pauses between them. An unreadable ID is treated like a missing one, so the age of the
    // folder decides.
    const Case cases[] = {
        {"free", std::nullopt, 0, true, 0},
        {"no id, 11 s old", std::nullopt, 11, true, 1},
        {"no id, fresh", std::nullopt, fresh, false, 19},
        {"unusable id, fresh", "12ab 7", fresh, false, 19},
        {"unusable id, 11 s old", "12ab 7", 11, true, 1},
        {"holder gone", "999999999 12345", 0, true, 1},
        {"id reused by a later process", self + " 1", 0, true, 1},
        {"live holder", live, fresh, false, 19},
        // A live holder is timed out only at the 10th try.
        {"live holder, 11 s old", live, 11, true, 10},
    };
    for (const auto& c : cases) {
        TemporaryFolder scratch;
        const auto lock = scratch / "agent-events.lock";
        if (c.name != "free") {
            createFolders(lock, 0700);
            if (c.pid) writeText(lock / "pid", *c.pid + "\n");
            setModifiedAgo(lock, c.age);
        }
        int pauses = 0;
        // The callback only counts and does not sleep, so the table runs through its tries without
        // real waiting.
        EXPECT_EQ(DodiAgentHook::takeLock(lock, 20, [&] { ++pauses; }), c.taken) << c.name;
        EXPECT_EQ(pauses, c.pauses) << c.name;
        if (c.taken) {
            std::error_code error;
            // The new holder must have written its own ID and start time; a stale entry left in
            // place would let the next writer break a lock that is in use.
            EXPECT_EQ(readWholeFile(lock / "pid", error), live + "\n") << c.name;
            DodiAgentHook::releaseLock(lock);
            EXPECT_FALSE(fs::exists(lock)) << c.name;
        } else {
            std::error_code error;
            // After giving up, the other holder's file must be unchanged, or still missing if
            // there was none.
            EXPECT_EQ(readWholeFile(lock / "pid", error), c.pid ? std::optional(*c.pid + "\n") : std::nullopt)
                << c.name;
        }
    }
}

// All threads share one process ID and start time, so the pid file cannot tell them apart and each
// sees a live holder.
TEST(DodiAgentLock, TwentyWritersAtOnceHoldItOneAtATime) {
    TemporaryFolder scratch;
    const auto lock = scratch / "agent-events.lock";
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 20; ++i) {
        writers.emplace_back([&] {
            // Unbounded tries: the test is about exclusion, not about how long a loaded machine takes.
            if (!DodiAgentHook::takeLock(lock, 1'000'000, [] { std::this_thread::sleep_for(1ms); })) return;
            // fetch_add returns the value from before the addition, so anything but 0 means that
            // another thread is between taking and releasing the lock.
            if (inside.fetch_add(1) != 0) ++overlaps;
            std::this_thread::yield();
            // Must happen before the lock is released. Otherwise the next thread could enter while
            // the count is still 1 and report an overlap that never took place.
            inside.fetch_sub(1);
            ++taken;
            DodiAgentHook::releaseLock(lock);
        });
    }
    for (auto& writer : writers)
        writer.join();
    // A thread that fails to take the lock returns early without counting, so this also shows that
    // none gave up.
    EXPECT_EQ(taken.load(), 20);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(fs::exists(lock));
}

TEST(DodiAgentLock, ProcessStartTimes) {
    EXPECT_EQ(DodiAgentHook::processStartTime(::getpid()), ownStartTime());
    // A process that does not exist gives no start time, which is how a lock left by a finished
    // holder can be recognised.
    EXPECT_FALSE(DodiAgentHook::processStartTime(999'999'999));
}

// A script installed by an earlier version holds the lock in its shell and calls "hook-event": the helper
// must write without waiting for that lock.
TEST(DodiAgentHookScript, EarlierScriptsHoldingTheLockStillWrite) {
    InstalledHook hook;
    createFolders(hook.lock, 0700);
    // Names the running test as holder, so the lock counts as live and fresh, and a helper that
    // respected it would give up without writing.
    writeText(hook.lock / "pid", std::to_string(::getpid()) + " " + ownStartTime() + "\n");
    const auto run = runShell(hook.scratch.path(),
                              "ASAN_OPTIONS=detect_leaks=0 QB_AGENT=claude QB_PROJECT=0 QB_DIR=" +
                                  DodiShellQuoting::quoted(hook.support.string()) + " QB_PPID=1 " +
                                  DodiShellQuoting::quoted(agentsTool()) + " hook-event",
                              input("Stop"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines(hook.events).size(), 1U);
    // The lock belongs to the caller, so the helper must not remove it when it is done.
    EXPECT_TRUE(fs::exists(hook.lock / "pid"));
}

// Inside a real terminal (a tmux pane) the line carries the pane's pseudo-terminal and tmux as its host.
TEST(DodiAgentHookScript, ATmuxPaneIsTheSessionsTerminal) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    InstalledHook hook;
    // The test's server gets a socket of its own in the scratch folder and an empty configuration.
    // The kill-server call below therefore ends this server and not one that the user has running.
    const auto socket = hook.scratch / "tmux.sock";
    const auto inputFile = hook.scratch / "input.json";
    const auto paneTTY = hook.scratch / "pane-tty";
    writeFileAtomically(inputFile, input("UserPromptSubmit", R"(,"cwd":"/home/ann/shop")", "pane-1"));
    // The pane records its device first and then runs the hook. The final sleep keeps the pane
    // open for 60 s, about as long as the loop below waits at most: 1200 rounds of 50 ms.
    const std::string inner = "tty >" + DodiShellQuoting::quoted(paneTTY.string()) + "; env -u TERM_PROGRAM " +
                              "ASAN_OPTIONS=detect_leaks=0 " + DodiShellQuoting::quoted(hook.script.string()) + " <" +
                              DodiShellQuoting::quoted(inputFile.string()) + "; sleep 60";
    const auto tmux = "tmux -S " + DodiShellQuoting::quoted(socket.string()) + " -f /dev/null";
    // The command passes through two shells, the one that starts tmux and the one inside the pane,
    // so it is quoted twice.
    const auto started =
        runShell(hook.scratch.path(), tmux + " new-session -d -x 80 -y 24 " +
                                          DodiShellQuoting::quoted("sh -c " + DodiShellQuoting::quoted(inner)));
    if (started.status != 0) GTEST_SKIP() << "tmux cannot open a terminal here: " << started.err;
    // Wait for the line rather than for a time: the machine may be slow.
    for (int i = 0; i < 1200 && lines(hook.events).empty(); ++i)
        ::usleep(50'000);
    // Stops the server before anything is checked, because a failed ASSERT leaves the test at once
    // and would keep the pane running.
    runShell(hook.scratch.path(), tmux + " kill-server");
    const auto written = lines(hook.events);
    ASSERT_EQ(written.size(), 1U);
    const auto event = DodiAgentEvent::parse(written[0]);
    ASSERT_TRUE(event);
    std::error_code error;
    const auto device = readWholeFile(paneTTY, error).value_or("");
    // Also makes sure that the text is not empty, as size() - 1 below would wrap around.
    ASSERT_TRUE(device.starts_with("/dev/pts/")) << device;
    // The tty command ends its output with a newline, which is cut off before the comparison.
    EXPECT_EQ(event->tty, device.substr(0, device.size() - 1));
    EXPECT_EQ(event->terminalBundleID, "io.github.tmux");
}
