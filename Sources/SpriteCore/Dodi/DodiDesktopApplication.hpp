#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// An installed application as its desktop file describes it: what its windows are classed and how it
/// is started. An agent's host is known by an application identifier ("com.microsoft.VSCode",
/// "org.gnome.Terminal") that rarely is its windows' class ("code", "gnome-terminal-server"); the
/// desktop file joins the two, as the desktop's own launcher does.
struct DodiDesktopApplication {
    /// The file's name without ".desktop": "code", "org.gnome.Terminal".
    std::string fileID;
    /// StartupWMClass=, when the file gives one.
    std::string startupWMClass;
    /// Exec= as a program and its arguments: quotes and escapes undone, field codes ("%U", "%f") left out.
    std::vector<std::string> command;
    /// Path=, the folder the program runs in, when the file gives an absolute one.
    std::optional<std::filesystem::path> workingDirectory;

    /// None unless the [Desktop Entry] group describes an application with a command.
    static std::optional<DodiDesktopApplication> parse(std::string_view fileID, std::string_view text);
    /// Exec='s value split into words; none when a quote is left open or a word is empty.
    static std::optional<std::vector<std::string>> splitCommand(std::string_view exec);

    /// The window classes that belong to the application, matched without case: StartupWMClass, the
    /// file's name and the program's own name.
    std::vector<std::string> windowClasses() const;
    /// The file name of the program Exec= starts, past an "env NAME=value" prefix; empty when there is none.
    std::string program() const;
    /// Whether StartupWMClass (first) or the program (second), in lower case, is one of the names, given in
    /// lower case: 1 for the class, 2 for the program, 0 for neither.
    int matches(const std::vector<std::string>& lowercasedNames) const;

    /// The desktop files that may describe the application: the identifier itself, then its editor
    /// program ("code"), then its last dotted part ("kitty" for "net.kovidgoyal.kitty").
    static std::vector<std::string> candidateFileIDs(const std::string& applicationID,
                                                     const std::optional<std::string>& editorCommand);
    /// The first of the candidates found in "applications" under the data folders, earlier folders
    /// first. When none is, the application's window classes or process names (`names`, "xterm") are matched
    /// against every file's StartupWMClass, then against the program its Exec starts, earlier folders and
    /// then file names in order first: distributions name files their own way ("debian-xterm.desktop").
    /// Identifiers that could leave the folder are never looked up; only regular files of at most
    /// `fileLimit` bytes are read, and never with a wait (a pipe or a device in a file's place is passed over).
    static std::optional<DodiDesktopApplication> find(const std::string& applicationID,
                                                      const std::optional<std::string>& editorCommand,
                                                      const std::vector<std::filesystem::path>& dataFolders,
                                                      const std::vector<std::string>& names = {});
    /// Desktop files are a few kilobytes; a larger one is not one.
    static constexpr std::size_t fileLimit = 1 << 20;
    /// At most this many entries of one "applications" folder are looked at when matching by name.
    static constexpr std::size_t folderLimit = 4096;

    /// $XDG_DATA_HOME, then $XDG_DATA_DIRS, with their usual defaults.
    static std::vector<std::filesystem::path> dataFolders();

    bool operator==(const DodiDesktopApplication&) const = default;
};

} // namespace quillabode
