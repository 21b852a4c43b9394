#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// Where an agent session can be brought to the front.
struct DodiAgentTarget {
    enum class Kind { terminal, iTerm, project, application };

    Kind kind = Kind::application;
    /// The canonical device path (terminal, iTerm).
    std::string tty;
    /// The application's identifier (project, application).
    std::string bundleID;
    /// The absolute folder (project).
    std::string path;

    bool operator==(const DodiAgentTarget&) const = default;

    static DodiAgentTarget terminal(std::string tty);
    static DodiAgentTarget iTerm(std::string tty);
    static DodiAgentTarget project(std::string bundleID, std::string path);
    static DodiAgentTarget application(std::string bundleID);

    /// An editor's helper identifiers fold into the editor's own; any other identifier is returned as is.
    static std::string canonicalBundleID(std::string_view id);
    static std::optional<DodiAgentTarget> choose(const std::optional<std::string>& bundleID,
                                                 const std::optional<std::string>& tty,
                                                 const std::optional<std::string>& cwd);
    /// The script that selects the terminal's tab by its device, for the two scriptable terminals.
    std::optional<std::string> appleScript() const;

    /// The canonical device path of a terminal: "/dev/ttyNAME", or on this system "/dev/pts/N".
    static std::optional<std::string> parseTTY(std::string_view text);
    /// Whether the text may stand as a session's directory: an absolute path or a bare folder name, without
    /// control or format characters.
    static bool validDirectoryMetadata(std::string_view text);
};

} // namespace quillabode
