#pragma once

#include "Dodi/DodiAgentJump.hpp"
#include "Dodi/DodiDesktopApplication.hpp"
#include "Foundation/ProcessRunner.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// Jumps to an agent session on an X11 desktop. A terminal session: the window of the terminal whose
/// pseudo-terminal runs the session (found through /proc), else the terminal application's window, activated
/// through the window manager's _NET_ACTIVE_WINDOW request. A project: the editor's command-line program,
/// started with the folder as its only argument (never through a shell) and left running on its own. An
/// application: its window. A session in a tmux or WezTerm pane first has that pane selected through the
/// multiplexer's own command line. Windows are found by the classes the application's desktop file gives
/// them (a file named otherwise, as Debian's "debian-xterm.desktop", is found by its StartupWMClass or program),
/// and a host without a window, a terminal included, is started from that file, in its Path= or the
/// home folder. Desktop files are read without waiting (a pipe in a file's place is passed over). Uses its
/// own X connection, so it runs off the main thread.
class DesktopAgentJump final : public DodiAgentJump {
public:
    /// Runs a helper program (tmux, wezterm) to its end. The request names the program without a folder.
    using CommandRunner = std::function<ProcessResult(const ProcessRequest&)>;

    /// Helper programs are looked up in $PATH's absolute folders and run with a short deadline.
    DesktopAgentJump();
    explicit DesktopAgentJump(CommandRunner runner);

    bool reachable(const DodiAgentTarget& target) const override;
    bool jump(const DodiAgentTarget& target, const std::string& application) override;

    /// The command-line program of an editor's canonical identifier: "code", "code-insiders", "cursor",
    /// "windsurf"; none for anything else.
    static std::optional<std::string> editorCommand(const std::string& bundleID);
    /// The program found in $PATH, as an executable regular file.
    static std::optional<std::filesystem::path> findOnPath(const std::string& name);
    /// Starts the program with the arguments in a session of its own and in the folder, not waited for;
    /// whether it started (the folder could be entered and the exec succeeded).
    static bool startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& workingDirectory);
    /// $HOME when it is absolute, else "/": where a started program runs unless its desktop file says.
    static std::filesystem::path homeFolder();
    /// The processes whose controlling terminal is the device, and each one's parents up to init, nearest
    /// first: where the terminal window that runs the device is to be found.
    static std::vector<long> processesOnTerminal(const std::string& device);
    /// The window class an application identifier stands for: its last dotted part ("xterm" for
    /// "org.invisible-island.xterm").
    static std::string windowClass(const std::string& bundleID);
    /// Every window class that stands for the application: those of its desktop file (when found), its
    /// editor program and its last dotted part.
    static std::vector<std::string> windowClasses(const std::string& bundleID,
                                                  const std::optional<DodiDesktopApplication>& desktop);
    /// The window classes and process names the application goes by, for finding a desktop file that is not
    /// named after its identifier: "xterm" for "org.invisible-island.xterm" (Debian's "debian-xterm.desktop").
    static std::vector<std::string> namesOf(const std::string& bundleID);
    /// The application's desktop file in the data folders: by its identifier, else by those names.
    static std::optional<DodiDesktopApplication> desktopFile(const std::string& bundleID,
                                                             const std::optional<std::string>& editor);
    /// Starts the application's command (a bare program name through $PATH) in its desktop file's folder,
    /// else the home folder, not waited for; whether it started.
    static bool start(const DodiDesktopApplication& desktop);

    /// Makes the tmux pane on the device the active pane of its window and that window the current one of
    /// its session; the terminals of the clients showing that session (where a window can be brought
    /// forward). None when no pane runs on the device or tmux refused.
    std::optional<std::vector<std::string>> selectTmuxPane(const std::string& device);
    /// Makes the WezTerm pane on the device the active one; whether WezTerm did.
    bool activateWezTermPane(const std::string& device);

private:
    std::optional<std::string> output(const std::string& program, std::vector<std::string> arguments);

    CommandRunner runner_;
};

} // namespace quillabode
