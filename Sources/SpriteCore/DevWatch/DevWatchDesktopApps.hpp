#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// The name and program of one installed application, from the [Desktop Entry] group of its
/// `.desktop` file.
struct DevWatchDesktopEntry {
    std::string name;
    /// The first word of Exec= (quotes and escapes undone), or TryExec= when Exec= has none.
    std::string program;

    /// None unless the file describes a shown application with a name and a program.
    static std::optional<DevWatchDesktopEntry> parse(std::string_view text);
    bool operator==(const DevWatchDesktopEntry&) const = default;
};

/// Where installed applications live, so that their helper processes are told apart from the
/// user's own tools (Linux has no application bundles). Each entry is a folder prefix ending in "/"
/// (an application that owns a folder under /opt, /usr/lib, /usr/share or /snap) or one exact
/// executable path.
class DevWatchDesktopApps {
public:
    struct Entry {
        std::string path;
        std::string name;
        bool operator==(const Entry&) const = default;
    };

    DevWatchDesktopApps() = default;
    explicit DevWatchDesktopApps(std::vector<Entry> entries);

    /// The application an executable belongs to: the longest matching folder, else an exact path.
    std::optional<std::string> appName(std::string_view executablePath) const;
    const std::vector<Entry>& entries() const { return entries_; }

    /// The entry for a program already resolved to its real path; none for launchers and shells,
    /// which start anything.
    static std::optional<Entry> entryFor(const std::string& resolvedProgram, const std::string& name);

    /// Reads "applications/*.desktop" under each data folder (earlier folders win for one file name),
    /// resolving bare program names through `searchPath`. Unreadable files are skipped.
    static DevWatchDesktopApps load(const std::vector<std::filesystem::path>& dataFolders,
                                    const std::vector<std::filesystem::path>& searchPath);
    /// `load` over $XDG_DATA_HOME, $XDG_DATA_DIRS and $PATH (with their usual defaults).
    static DevWatchDesktopApps loadInstalled();

private:
    std::vector<Entry> entries_;
};

} // namespace quillabode
