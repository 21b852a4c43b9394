#include "Platform/DesktopAgentJump.hpp"

#include "Foundation/Logger.hpp"
#include "ScopedVariable.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// Sets $PATH for the span of a test.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) {
        if (const char* old = std::getenv("PATH")) saved_ = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() {
        if (saved_)
            ::setenv("PATH", saved_->c_str(), 1);
        else
            ::unsetenv("PATH");
    }

private:
    std::optional<std::string> saved_;
};

void writeScript(const std::filesystem::path& path, const std::string& body, unsigned mode = 0755) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), mode);
}

std::string waitForFile(const std::filesystem::path& path) {
    // The started program runs on its own; wait for what it writes rather than for a moment.
    for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(DesktopAgentJump, EditorsByIdentifier) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"com.microsoft.VSCode", "code"},
        {"com.microsoft.VSCodeInsiders", "code-insiders"},
        {"com.todesktop.230313mzl4w4u92", "cursor"},
        {"com.exafunction.windsurf", "windsurf"},
        {"org.invisible-island.xterm", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [id, command] : cases)
        EXPECT_EQ(DesktopAgentJump::editorCommand(id), command) << id;
    EXPECT_EQ(DesktopAgentJump::windowClass("org.invisible-island.xterm"), "xterm");
    EXPECT_EQ(DesktopAgentJump::windowClass("xterm"), "xterm");
}

TEST(DesktopAgentJump, FindsOnlyExecutableProgramsInAbsoluteFolders) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "bin");
    writeScript(folder / "bin" / "code", "exit 0\n");
    writeScript(folder / "bin" / "cursor", "exit 0\n", 0644);
    ScopedPath path("relative:" + (folder / "missing").string() + ":" + (folder / "bin").string());
    EXPECT_EQ(DesktopAgentJump::findOnPath("code"), folder / "bin" / "code");
    EXPECT_FALSE(DesktopAgentJump::findOnPath("cursor")) << "not executable";
    EXPECT_FALSE(DesktopAgentJump::findOnPath("windsurf"));
    EXPECT_FALSE(DesktopAgentJump::findOnPath("bin/code"));

    DesktopAgentJump jump;
    EXPECT_TRUE(jump.reachable(DodiAgentTarget::project("com.microsoft.VSCode", "/tmp")));
    EXPECT_FALSE(jump.reachable(DodiAgentTarget::project("com.todesktop.230313mzl4w4u92", "/tmp")));
    EXPECT_TRUE(jump.reachable(DodiAgentTarget::terminal("/dev/pts/1")));
}

// A folder name that a shell would run stays one argument of the editor.
TEST(DesktopAgentJump, TheEditorGetsTheFolderAsItsOnlyArgument) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "bin");
    const auto record = folder / "record";
    writeScript(folder / "bin" / "code", "printf '%s\\n' \"$#\" \"$@\" > '" + record.string() + ".tmp'\nmv '" +
                                             record.string() + ".tmp' '" + record.string() + "'\n");
    // The stand-in's own mv comes from the system's folders.
    ScopedPath path((folder / "bin").string() + ":/usr/bin:/bin");
    const std::string project = "/home/ann/$(touch pwned); echo 'x' shop";
    DesktopAgentJump jump;
    EXPECT_TRUE(jump.jump(DodiAgentTarget::project("com.microsoft.VSCode", project), "com.microsoft.VSCode"));
    EXPECT_EQ(waitForFile(record), "1\n" + project + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    EXPECT_FALSE(DesktopAgentJump::startDetached(folder / "bin" / "missing", {}, folder.path()));
    EXPECT_FALSE(DesktopAgentJump::startDetached(folder / "bin" / "code", {}, folder / "no-such-folder"))
        << "a folder that cannot be entered is a failure, not a start elsewhere";
}

namespace {} // namespace

TEST(DesktopAgentJump, ApplicationWindowsAreFoundByTheirDesktopFile) {
    TemporaryFolder data;
    std::filesystem::create_directories(data / "applications");
    std::ofstream(data / "applications" / "code.desktop")
        << "[Desktop Entry]\nType=Application\nExec=/usr/share/code/code %F\nStartupWMClass=Code\n";
    std::ofstream(data / "applications" / "org.gnome.Terminal.desktop")
        << "[Desktop Entry]\nType=Application\nExec=gnome-terminal\n";
    const std::vector<std::filesystem::path> folders{data.path()};
    const auto classesOf = [&](const std::string& id) {
        return DesktopAgentJump::windowClasses(
            id, DodiDesktopApplication::find(id, DesktopAgentJump::editorCommand(id), folders));
    };
    // Visual Studio Code's windows are classed "code"/"Code", GNOME Terminal's "gnome-terminal-server" or
    // "gnome-terminal"; the identifier's last part alone names neither.
    const auto code = classesOf("com.microsoft.VSCode");
    EXPECT_NE(std::find(code.begin(), code.end(), "Code"), code.end());
    EXPECT_NE(std::find(code.begin(), code.end(), "code"), code.end());
    const auto terminal = classesOf("org.gnome.Terminal");
    EXPECT_NE(std::find(terminal.begin(), terminal.end(), "gnome-terminal"), terminal.end());
    EXPECT_NE(std::find(terminal.begin(), terminal.end(), "org.gnome.Terminal"), terminal.end());
    EXPECT_EQ(classesOf("org.invisible-island.xterm"), std::vector<std::string>{"xterm"}) << "no file: the class";
}

// With no window of the host, the jump starts it from its desktop file, without a shell, in the file's Path=
// or the home folder (never in our own working folder); a terminal as any other host.
TEST(DesktopAgentJump, AHostWithoutAWindowIsStartedFromItsDesktopFile) {
    TemporaryFolder folder;
    for (const char* name : {"bin", "data/applications", "home", "work", "elsewhere"})
        std::filesystem::create_directories(folder / name);
    const auto home = std::filesystem::canonical(folder / "home");
    const auto work = std::filesystem::canonical(folder / "work");
    const auto record = folder / "record";
    writeScript(folder / "bin" / "stand-in-app", "{ pwd -P; printf '%s\\n' \"$#\" \"$@\"; } > '" + record.string() +
                                                     ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() +
                                                     "'\n");
    std::ofstream(folder / "data" / "applications" / "org.example.QuillabodeStandIn.desktop")
        << "[Desktop Entry]\nType=Application\nName=Stand-in\n"
           "Exec=stand-in-app --new-window \"two words\" %U\n";
    std::ofstream(folder / "data" / "applications" / "org.example.QuillabodeTerminal.desktop")
        << "[Desktop Entry]\nType=Application\nName=Terminal stand-in\nExec=stand-in-app --window\nPath="
        << work.string() << "\n";
    ScopedPath path((folder / "bin").string() + ":/usr/bin:/bin");
    ScopedVariable dataHome("XDG_DATA_HOME", (folder / "data").string());
    ScopedVariable dataDirs("XDG_DATA_DIRS", (folder / "none").string());
    ScopedVariable homeFolder("HOME", home.string());
    // No window manager to ask: no window can be found.
    ScopedVariable display("DISPLAY", ":quillabode-none");
    // Where we run is none of the started program's business.
    const auto ours = std::filesystem::current_path();
    std::filesystem::current_path(folder / "elsewhere");
    DesktopAgentJump jump;
    const auto started = [&](const DodiAgentTarget& target, const std::string& application) {
        std::filesystem::remove(record);
        if (!jump.jump(target, application)) return std::string("not started");
        return waitForFile(record);
    };
    EXPECT_EQ(started(DodiAgentTarget::application("org.example.QuillabodeStandIn"), "org.example.QuillabodeStandIn"),
              home.string() + "\n2\n--new-window\ntwo words\n");
    EXPECT_EQ(started(DodiAgentTarget::terminal("/dev/pts/4094"), "org.example.QuillabodeTerminal"),
              work.string() + "\n1\n--window\n")
        << "a terminal with no window open is started as any other host";
    // Debian's xterm file is not named after the identifier: its program and class find it.
    writeScript(folder / "bin" / "xterm", "{ pwd -P; printf '%s\\n' \"$#\" \"$@\"; } > '" + record.string() +
                                              ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n");
    std::ofstream(folder / "data" / "applications" / "debian-xterm.desktop")
        << "[Desktop Entry]\nName=XTerm\nExec=xterm\nType=Application\nStartupWMClass=XTerm\n";
    EXPECT_EQ(started(DodiAgentTarget::terminal("/dev/pts/4094"), "org.invisible-island.xterm"),
              home.string() + "\n0\n")
        << "a closed xterm is started from debian-xterm.desktop";
    // Nothing to start: the log says why nothing opened.
    std::vector<std::string> said;
    Log::setSink([&](LogLevel, const std::string& line) { said.push_back(line); });
    EXPECT_FALSE(jump.jump(DodiAgentTarget::application("org.example.Missing"), "org.example.Missing"));
    EXPECT_FALSE(jump.jump(DodiAgentTarget::terminal("/dev/pts/4094"), "org.example.Missing"));
    Log::setSink(nullptr);
    EXPECT_EQ(said, std::vector<std::string>(2, "Dodi could not bring the session in org.example.Missing forward: no "
                                                "window of it is open and no desktop file starts it."));
    std::filesystem::current_path(ours);
}

namespace {

// Stands in for tmux and wezterm: records every call and answers from a table by the program and its first
// argument.
struct FakeCommands {
    std::vector<std::vector<std::string>> calls;
    std::map<std::string, ProcessResult> answers;

    static ProcessResult ok(std::string text = {}) {
        ProcessResult result;
        result.exitStatus = 0;
        result.launched = true;
        result.output = std::move(text);
        return result;
    }
    static ProcessResult failed() {
        ProcessResult result;
        result.exitStatus = 1;
        result.launched = true;
        return result;
    }

    DesktopAgentJump::CommandRunner runner() {
        return [this](const ProcessRequest& request) {
            std::vector<std::string> call{request.executable.string()};
            call.insert(call.end(), request.arguments.begin(), request.arguments.end());
            calls.push_back(call);
            EXPECT_LE(request.timeout, 2) << "a helper must not use up the jump's deadline";
            const auto found = answers.find(call[0] + " " + (call.size() > 1 ? call[1] : ""));
            return found == answers.end() ? failed() : found->second;
        };
    }
};

using Calls = std::vector<std::vector<std::string>>;

} // namespace

TEST(DesktopAgentJump, SelectsTheTmuxPaneWithArgumentVectorsOnly) {
    FakeCommands fake;
    fake.answers["tmux list-panes"] = FakeCommands::ok("/dev/pts/2 %0 $0\n/dev/pts/4 %3 $1\n");
    fake.answers["tmux select-window"] = FakeCommands::ok();
    fake.answers["tmux list-clients"] = FakeCommands::ok("/dev/pts/0\n/dev/pts/0; rm\n/dev/pts/7\n");
    DesktopAgentJump jump(fake.runner());

    const auto clients = jump.selectTmuxPane("/dev/pts/4");
    ASSERT_TRUE(clients);
    // A client line that is not a terminal's device is dropped.
    EXPECT_EQ(*clients, (std::vector<std::string>{"/dev/pts/0", "/dev/pts/7"}));
    EXPECT_EQ(fake.calls, (Calls{
                              {"tmux", "list-panes", "-a", "-F", "#{pane_tty} #{pane_id} #{session_id}"},
                              {"tmux", "select-window", "-t", "%3", ";", "select-pane", "-t", "%3"},
                              {"tmux", "list-clients", "-t", "$1", "-F", "#{client_tty}"},
                          }));

    // No pane on the device, a listing that fails, a selection tmux refuses: nothing more is asked.
    fake.calls.clear();
    EXPECT_FALSE(jump.selectTmuxPane("/dev/pts/9"));
    EXPECT_EQ(fake.calls.size(), 1u);
    fake.calls.clear();
    fake.answers["tmux select-window"] = FakeCommands::failed();
    EXPECT_FALSE(jump.selectTmuxPane("/dev/pts/4"));
    EXPECT_EQ(fake.calls.size(), 2u);
    fake.calls.clear();
    fake.answers["tmux list-panes"] = FakeCommands::failed();
    EXPECT_FALSE(jump.selectTmuxPane("/dev/pts/4"));
    EXPECT_EQ(fake.calls.size(), 1u);
}

TEST(DesktopAgentJump, ActivatesTheWezTermPane) {
    FakeCommands fake;
    fake.answers["wezterm cli"] = FakeCommands::ok(R"([{"pane_id": 12, "tty_name": "/dev/pts/5"}])");
    DesktopAgentJump jump(fake.runner());
    EXPECT_TRUE(jump.activateWezTermPane("/dev/pts/5"));
    EXPECT_EQ(fake.calls, (Calls{{"wezterm", "cli", "list", "--format", "json"},
                                 {"wezterm", "cli", "activate-pane", "--pane-id", "12"}}));
    fake.calls.clear();
    EXPECT_FALSE(jump.activateWezTermPane("/dev/pts/6"));
    EXPECT_EQ(fake.calls.size(), 1u);
}

// The multiplexer asked is the session's own host; a plain terminal's session asks none.
TEST(DesktopAgentJump, ATerminalSessionAsksItsMultiplexer) {
    const std::pair<const char*, const char*> cases[] = {
        {"io.github.tmux", "tmux"},
        {"com.github.wez.wezterm", "wezterm"},
        {"org.invisible-island.xterm", nullptr},
    };
    // No window to find and no desktop file to start: the terminals here are only asked about.
    TemporaryFolder empty;
    ScopedVariable dataHome("XDG_DATA_HOME", empty.path().string());
    ScopedVariable dataDirs("XDG_DATA_DIRS", empty.path().string());
    ScopedVariable display("DISPLAY", ":quillabode-none");
    for (const auto& [application, program] : cases) {
        FakeCommands fake;
        DesktopAgentJump jump(fake.runner());
        jump.jump(DodiAgentTarget::terminal("/dev/pts/4000"), application);
        if (!program) {
            EXPECT_TRUE(fake.calls.empty()) << application;
            continue;
        }
        ASSERT_EQ(fake.calls.size(), 1u) << application;
        EXPECT_EQ(fake.calls[0][0], program);
    }
}

// Against a real tmux server of the test's own: the session's pane becomes the current one.
TEST(DesktopAgentJump, SelectsARealTmuxPane) {
    if (!DesktopAgentJump::findOnPath("tmux")) GTEST_SKIP() << "tmux is not installed";
    TemporaryFolder folder;
    // The server's socket lives in the test's folder; a $TMUX of whoever runs the tests is not followed.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("TMUX")) environment.emplace_back(*entry);
    environment.push_back("TMUX_TMPDIR=" + folder.path().string());
    DesktopAgentJump::CommandRunner inFolder = [&](const ProcessRequest& request) {
        ProcessRequest own = request;
        own.environment = environment;
        own.executable = *DesktopAgentJump::findOnPath(request.executable.string());
        // A cold start on a loaded machine may be slow; the jump's own limit is kept by the product.
        own.timeout = 30;
        return ProcessRunner::run(own);
    };
    auto tmux = [&](std::vector<std::string> arguments) {
        ProcessRequest request;
        request.executable = "tmux";
        request.arguments = {"-f", "/dev/null"};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        request.captureError = true;
        return inFolder(request);
    };
    struct Server {
        std::function<ProcessResult(std::vector<std::string>)> run;
        ~Server() { run({"kill-server"}); }
    } server{tmux};

    const auto started = tmux({"new-session", "-d", "-s", "work", "-x", "80", "-y", "24"});
    if (!started.succeeded()) GTEST_SKIP() << "tmux cannot open a terminal here: " << started.errorOutput;
    ASSERT_TRUE(tmux({"new-window", "-t", "work"}).succeeded());
    ASSERT_TRUE(tmux({"split-window", "-t", "work:0"}).succeeded());
    // Window 1 is current; in window 0 the second pane is active. The first pane is the session's.
    const auto panes = tmux({"list-panes", "-t", "work:0", "-F", "#{pane_index} #{pane_tty}"});
    ASSERT_TRUE(panes.succeeded());
    const auto first = panes.output.find("0 ");
    ASSERT_NE(first, std::string::npos) << panes.output;
    const std::string device = panes.output.substr(first + 2, panes.output.find('\n', first) - first - 2);

    DesktopAgentJump jump(inFolder);
    const auto clients = jump.selectTmuxPane(device);
    ASSERT_TRUE(clients) << device;
    EXPECT_TRUE(clients->empty()) << "a detached session has no client";
    EXPECT_EQ(tmux({"display-message", "-p", "-t", "work", "#{window_index} #{pane_index}"}).output, "0 0\n");
}
