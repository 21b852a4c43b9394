#include "Platform/DesktopAgentJump.hpp"

#include "Dodi/DodiAgentHook.hpp"
#include "Dodi/DodiDesktopApplication.hpp"
#include "Dodi/DodiTerminalPanes.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/ProcessStat.hpp"
#include "Platform/X11ClientWindows.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillabode {

namespace {

struct Connection {
    xcb_connection_t* connection = nullptr;
    Connection() {
        connection = xcb_connect(nullptr, nullptr);
        if (connection && xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
        }
    }
    ~Connection() {
        if (connection) xcb_disconnect(connection);
    }
};

// Activates the first window whose process comes first in `processes`, else the first of the classes.
bool activateWindow(const std::vector<long>& processes, const std::vector<std::string>& windowClassNames) {
    Connection x;
    if (!x.connection || !X11ClientWindows::activate(x.connection, processes, windowClassNames)) return false;
    // A round trip, so the request has reached the server before the connection closes.
    std::free(xcb_get_input_focus_reply(x.connection, xcb_get_input_focus(x.connection), nullptr));
    return true;
}

constexpr const char* tmuxID = "io.github.tmux";
constexpr const char* wezTermID = "com.github.wez.wezterm";

// A jump that opened nothing says why, so a menu choice that does nothing is not left unexplained.
bool nothingOpened(const std::string& application, const std::string& reason) {
    Log::info(Log::format("Dodi could not bring the session in %@ forward: %@.", {application, reason}));
    return false;
}

ProcessResult runFromPath(const ProcessRequest& request) {
    ProcessRequest resolved = request;
    const auto program = DesktopAgentJump::findOnPath(request.executable.string());
    if (!program) {
        ProcessResult missing;
        missing.startError = ENOENT;
        return missing;
    }
    resolved.executable = *program;
    return ProcessRunner::run(resolved);
}

} // namespace

DesktopAgentJump::DesktopAgentJump() : DesktopAgentJump(runFromPath) {}

DesktopAgentJump::DesktopAgentJump(CommandRunner runner) : runner_(std::move(runner)) {}

std::optional<std::string> DesktopAgentJump::output(const std::string& program, std::vector<std::string> arguments) {
    ProcessRequest request;
    request.executable = program;
    request.arguments = std::move(arguments);
    // The whole jump has a deadline of its own; a multiplexer that hangs must not use it all up.
    request.timeout = 2;
    request.killGrace = 0.5;
    request.outputLimit = 1 << 20;
    const ProcessResult result = runner_(request);
    if (!result.succeeded() || result.outputTruncated) return std::nullopt;
    return result.output;
}

std::optional<std::vector<std::string>> DesktopAgentJump::selectTmuxPane(const std::string& device) {
    const auto listing = output("tmux", {"list-panes", "-a", "-F", DodiTerminalPanes::tmuxPaneFormat});
    if (!listing) return std::nullopt;
    const auto pane = DodiTerminalPanes::tmuxPane(*listing, device);
    if (!pane) return std::nullopt;
    // One tmux call: its own ";" separates the two commands (an argument, never a shell's).
    if (!output("tmux", {"select-window", "-t", pane->id, ";", "select-pane", "-t", pane->id})) return std::nullopt;
    const auto clients = output("tmux", {"list-clients", "-t", pane->session, "-F", "#{client_tty}"});
    return clients ? DodiTerminalPanes::tmuxClients(*clients) : std::vector<std::string>();
}

bool DesktopAgentJump::activateWezTermPane(const std::string& device) {
    const auto listing = output("wezterm", {"cli", "list", "--format", "json"});
    if (!listing) return false;
    const auto pane = DodiTerminalPanes::wezTermPane(*listing, device);
    return pane && output("wezterm", {"cli", "activate-pane", "--pane-id", *pane});
}

std::optional<std::string> DesktopAgentJump::editorCommand(const std::string& bundleID) {
    if (bundleID == "com.microsoft.VSCode") return "code";
    if (bundleID == "com.microsoft.VSCodeInsiders") return "code-insiders";
    if (bundleID == "com.todesktop.230313mzl4w4u92") return "cursor";
    if (bundleID == "com.exafunction.windsurf") return "windsurf";
    return std::nullopt;
}

std::optional<std::filesystem::path> DesktopAgentJump::findOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    const std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', from), folders.size());
        const std::string folder = folders.substr(from, end - from);
        from = end + 1;
        // An empty or relative entry would look in whatever folder we happen to run in.
        if (folder.empty() || folder.front() != '/') continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

bool DesktopAgentJump::startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& workingDirectory) {
    // Everything the child needs is made before fork: only async-signal-safe calls happen after it.
    std::vector<std::string> strings;
    strings.push_back(program.string());
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : strings)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string path = program.string();
    const std::string folder = workingDirectory.string();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        // The grandchild is adopted by init, so nothing of ours has to wait for the editor.
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // The program runs where the desktop's launcher would run it, never in whatever folder we run in.
        if (::chdir(folder.c_str()) == 0) ::execve(path.c_str(), argv.data(), environ);
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an error number arrives when it failed.
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

std::vector<long> DesktopAgentJump::processesOnTerminal(const std::string& device) {
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return {};
    const unsigned major = ::major(info.st_rdev);
    const unsigned minor = ::minor(info.st_rdev);
    // The encoding of tty_nr in /proc/<pid>/stat.
    const long wanted = static_cast<long>((minor & 0xffu) | (major << 8) | ((minor & ~0xffu) << 12));
    std::map<long, ProcessStat> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const long pid = std::strtol(name.c_str(), nullptr, 10);
        if (auto process = ProcessStat::read(pid)) processes.emplace(pid, std::move(*process));
    }
    std::vector<long> result;
    std::set<long> added;
    for (const auto& [pid, process] : processes) {
        if (process.ttyNumber != wanted) continue;
        // The process itself, then its parents: the terminal window belongs to one of them.
        long current = pid;
        for (int depth = 0; depth < 64 && current > 1; ++depth) {
            if (added.insert(current).second) result.push_back(current);
            const auto found = processes.find(current);
            if (found == processes.end()) break;
            current = found->second.parent;
        }
    }
    return result;
}

std::string DesktopAgentJump::windowClass(const std::string& bundleID) {
    const auto dot = bundleID.rfind('.');
    return dot == std::string::npos ? bundleID : bundleID.substr(dot + 1);
}

std::vector<std::string> DesktopAgentJump::windowClasses(const std::string& bundleID,
                                                         const std::optional<DodiDesktopApplication>& desktop) {
    std::vector<std::string> classes = desktop ? desktop->windowClasses() : std::vector<std::string>();
    if (const auto command = editorCommand(bundleID)) classes.push_back(*command);
    classes.push_back(windowClass(bundleID));
    return classes;
}

std::vector<std::string> DesktopAgentJump::namesOf(const std::string& bundleID) {
    std::vector<std::string> names = windowClasses(bundleID, std::nullopt);
    for (auto& process : DodiAgentHook::processNamesForBundleID(bundleID))
        names.push_back(std::move(process));
    return names;
}

std::optional<DodiDesktopApplication> DesktopAgentJump::desktopFile(const std::string& bundleID,
                                                                    const std::optional<std::string>& editor) {
    return DodiDesktopApplication::find(bundleID, editor, DodiDesktopApplication::dataFolders(), namesOf(bundleID));
}

std::filesystem::path DesktopAgentJump::homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    return "/";
}

bool DesktopAgentJump::start(const DodiDesktopApplication& desktop) {
    if (desktop.command.empty()) return false;
    const std::string& program = desktop.command.front();
    const auto found = program.front() == '/' ? std::optional<std::filesystem::path>(program) : findOnPath(program);
    return found && startDetached(*found, {desktop.command.begin() + 1, desktop.command.end()},
                                  desktop.workingDirectory.value_or(homeFolder()));
}

bool DesktopAgentJump::reachable(const DodiAgentTarget& target) const {
    if (target.kind != DodiAgentTarget::Kind::project) return true;
    const auto command = editorCommand(target.bundleID);
    return command && findOnPath(*command);
}

bool DesktopAgentJump::jump(const DodiAgentTarget& target, const std::string& application) {
    switch (target.kind) {
    case DodiAgentTarget::Kind::project: {
        const auto command = editorCommand(target.bundleID);
        const auto program = command ? findOnPath(*command) : std::nullopt;
        // The folder is one argument; it starts with "/", so it can never read as an option.
        if (program && startDetached(*program, {target.path}, homeFolder())) return true;
        return activateWindow({}, windowClasses(application, desktopFile(application, editorCommand(application))));
    }
    case DodiAgentTarget::Kind::terminal:
    case DodiAgentTarget::Kind::iTerm: {
        bool tmuxShown = false;
        if (application == tmuxID) {
            // The pane's processes belong to tmux's server, which has no window: the window to bring forward
            // is that of a terminal whose client shows the session.
            if (const auto clients = selectTmuxPane(target.tty)) {
                tmuxShown = !clients->empty();
                for (const auto& client : *clients)
                    if (activateWindow(processesOnTerminal(client), {})) return true;
            }
        }
        const bool paneActivated = application == wezTermID && activateWezTermPane(target.tty);
        const auto desktop = desktopFile(application, std::nullopt);
        if (activateWindow(processesOnTerminal(target.tty), windowClasses(application, desktop)) || paneActivated)
            return true;
        // No window of the terminal is open: it is started from its desktop file, as any other host.
        if (desktop && start(*desktop)) return true;
        if (application == tmuxID && !tmuxShown)
            return nothingOpened(application, "it runs in a tmux session that no terminal shows");
        return nothingOpened(application, desktop ? "no window of it is open and it could not be started"
                                                  : "no window of it is open and no desktop file starts it");
    }
    case DodiAgentTarget::Kind::application: {
        const auto desktop = desktopFile(application, editorCommand(application));
        if (activateWindow({}, windowClasses(application, desktop))) return true;
        // Not running: started as the desktop's launcher would, from its desktop file.
        if (desktop && start(*desktop)) return true;
        return nothingOpened(application, desktop ? "no window of it is open and it could not be started"
                                                  : "no window of it is open and no desktop file starts it");
    }
    }
    return false;
}

} // namespace quillabode
