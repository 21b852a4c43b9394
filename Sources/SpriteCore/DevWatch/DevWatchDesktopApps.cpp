/*
 * Builds a table that maps executable paths to application names. Installed desktop files are
 * found in the data folders, parsed, and their programs resolved to real paths; each path then
 * becomes either a folder prefix or an exact entry. Lookups afterwards only compare strings
 * against that table and do not touch the disk. A file that fails at some step is left out and the
 * others still load.
 */
#include "DevWatch/DevWatchDesktopApps.hpp"

#include "Foundation/RegularFile.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace quillabode {

namespace {

/// Desktop files are a few kilobytes; translations make some tens.
constexpr std::size_t maxDesktopFileBytes = 1024 * 1024;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

/// The first word of an Exec line: a double-quoted word with backslash escapes, or up to a space.
std::string firstWord(std::string_view line) {
    // Trimming first lets a quote be recognised even after leading blanks. As an example, "/opt/My
    // App/run" --new in that form, with its quotes, gives /opt/My App/run, while /usr/bin/foo %U
    // gives /usr/bin/foo.
    line = trim(line);
    std::string word;
    if (line.starts_with('"')) {
        for (std::size_t i = 1; i < line.size(); ++i) {
            // The character after a backslash is taken literally, so an escaped quote does not end
            // the word.
            if (line[i] == '\\' && i + 1 < line.size()) {
                word += line[++i];
                continue;
            }
            if (line[i] == '"') return word;
            word += line[i];
        }
        // An empty result counts as no Exec at all, so `parse` falls back to TryExec.
        return {}; // unterminated quote
    }
    return std::string(line.substr(0, line.find_first_of(" \t")));
}

// Programs that start other programs: an entry for them would claim everything they start.
constexpr std::array launchers{
    "env",        "sh",  "bash",       "dash",    "zsh",      "flatpak", "snap",   "xdg-open",
    "gtk-launch", "gio", "kioclient5", "kstart5", "exo-open", "sudo",    "pkexec", "x-terminal-emulator"};

// Compares the file name alone, so a launcher is recognised in whatever folder it lies.
bool isLauncher(const std::string& path) {
    const auto base = std::filesystem::path(path).filename().string();
    return std::find(launchers.begin(), launchers.end(), base) != launchers.end();
}

} // namespace

// Walks the text line by line and remembers whether the current group is the wanted one. For Name,
// Exec and TryExec the first non-empty value wins; for Type and Hidden the last one does.
std::optional<DevWatchDesktopEntry> DevWatchDesktopEntry::parse(std::string_view text) {
    bool inEntry = false, application = false, hidden = false;
    std::string name, exec, tryExec;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline ends at the text's end; `start` then moves past the size
        // and the loop stops.
        const auto end = std::min(text.find('\n', start), text.size());
        const auto line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.starts_with('#')) continue;
        if (line.starts_with('[')) {
            // Other groups, such as those for desktop actions, carry their own Name and Exec,
            // which must not replace the application's.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const auto key = trim(line.substr(0, equals));
        const auto value = trim(line.substr(equals + 1));
        // Keys are compared whole, so a translated key such as Name[de] is ignored and the
        // untranslated name is used.
        if (key == "Type")
            application = value == "Application";
        else if (key == "Name" && name.empty())
            name = std::string(value);
        else if (key == "Exec" && exec.empty())
            exec = firstWord(value);
        else if (key == "TryExec" && tryExec.empty())
            tryExec = std::string(value);
        else if (key == "Hidden")
            hidden = value == "true";
    }
    DevWatchDesktopEntry entry{std::move(name), exec.empty() ? std::move(tryExec) : std::move(exec)};
    if (!application || hidden || entry.name.empty() || entry.program.empty()) return std::nullopt;
    // A NUL inside the path would cut it short once it is handed to a system call as a C string.
    if (entry.name.find('\0') != std::string::npos || entry.program.find('\0') != std::string::npos)
        return std::nullopt;
    return entry;
}

DevWatchDesktopApps::DevWatchDesktopApps(std::vector<Entry> entries) : entries_(std::move(entries)) {}

std::optional<std::string> DevWatchDesktopApps::appName(std::string_view executablePath) const {
    // Scans the whole table, since a better match may come later. Between equally good entries the
    // earlier one stays, as only a strictly longer path replaces it.
    const Entry* best = nullptr;
    for (const auto& entry : entries_) {
        const bool folder = entry.path.ends_with('/');
        const bool matches = folder ? executablePath.starts_with(entry.path) : executablePath == entry.path;
        if (!matches) continue;
        // An exact path is more specific than any folder; among folders the longest wins.
        if (!best || (!folder && best->path.ends_with('/')) ||
            (folder == best->path.ends_with('/') && entry.path.size() > best->path.size()))
            best = &entry;
    }
    if (!best) return std::nullopt;
    return best->name;
}

std::optional<DevWatchDesktopApps::Entry> DevWatchDesktopApps::entryFor(const std::string& resolvedProgram,
                                                                        const std::string& name) {
    // The launcher test needs the resolved path, because a link with an innocent name may lead to
    // a shell.
    if (!resolvedProgram.starts_with('/') || isLauncher(resolvedProgram)) return std::nullopt;
    // An application that owns a folder: its helpers live beside it.
    for (std::string_view root : {"/opt/", "/usr/lib/", "/usr/lib64/", "/usr/local/lib/", "/usr/share/", "/snap/"}) {
        if (!resolvedProgram.starts_with(root)) continue;
        const auto slash = resolvedProgram.find('/', root.size());
        // A program lying directly in the root, such as /opt/tool, has no folder of its own and
        // becomes an exact entry.
        if (slash == std::string::npos) break;
        const auto folder = resolvedProgram.substr(root.size(), slash - root.size());
        // Shared multiarch and interpreter folders belong to no single application.
        if (folder.find("linux-gnu") != std::string::npos || folder.starts_with("python") || folder == "jvm" ||
            folder == "node_modules" || folder == "bin" || folder == "systemd" || folder == "libexec")
            break;
        // /opt/foo/bin/foo becomes the prefix /opt/foo/. Keeping the final slash stops it from
        // also matching /opt/foobar/x, and marks the entry as a folder for `appName`.
        return Entry{resolvedProgram.substr(0, slash + 1), name};
    }
    return Entry{resolvedProgram, name};
}

DevWatchDesktopApps DevWatchDesktopApps::load(const std::vector<std::filesystem::path>& dataFolders,
                                              const std::vector<std::filesystem::path>& searchPath) {
    std::vector<Entry> entries;
    std::set<std::string> seenFiles;
    for (const auto& folder : dataFolders) {
        std::error_code error;
        std::filesystem::directory_iterator files(folder / "applications", error);
        if (error) continue;
        for (const auto& file : files) {
            const auto fileName = file.path().filename().string();
            // The name is claimed before the file is read, so a hidden or broken file in an
            // earlier folder also suppresses the one of that name in later folders.
            if (!fileName.ends_with(".desktop") || !seenFiles.insert(fileName).second) continue;
            // Read on the watch's own start: a pipe or a device under a desktop file's name must not hold it.
            const auto text = RegularFile::read(file.path(), maxDesktopFileBytes);
            if (!text) continue;
            const auto desktopEntry = DevWatchDesktopEntry::parse(*text);
            if (!desktopEntry) continue;
            std::filesystem::path program = desktopEntry->program;
            if (program.is_relative()) {
                // A relative path with a slash, like bin/foo, has no known base folder, and only
                // bare names are searched for.
                if (desktopEntry->program.find('/') != std::string::npos) continue;
                std::filesystem::path found;
                for (const auto& dir : searchPath)
                    if (dir.is_absolute() && ::access((dir / program).c_str(), X_OK) == 0) {
                        found = dir / program;
                        break;
                    }
                if (found.empty()) continue;
                program = found;
            }
            // Links are followed to the real file, so /usr/bin/foo linking to /opt/foo/foo yields
            // the folder entry /opt/foo/. A program that does not exist fails here and is dropped.
            const auto resolved = std::filesystem::canonical(program, error);
            if (error) continue;
            if (auto entry = entryFor(resolved.string(), desktopEntry->name)) entries.push_back(std::move(*entry));
        }
    }
    return DevWatchDesktopApps(std::move(entries));
}

DevWatchDesktopApps DevWatchDesktopApps::loadInstalled() {
    const auto split = [](const char* value, const char* fallback) {
        std::vector<std::filesystem::path> parts;
        // A variable that is set but empty counts as unset and takes the fallback.
        std::stringstream list(value && *value ? value : fallback);
        for (std::string part; std::getline(list, part, ':');)
            if (!part.empty()) parts.emplace_back(part);
        return parts;
    };
    std::vector<std::filesystem::path> data;
    // The user's own folder goes in first, so its desktop files take precedence over system ones.
    // With neither variable set, only the system folders are read.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome)
        data.emplace_back(dataHome);
    else if (const char* home = std::getenv("HOME"); home && *home)
        data.emplace_back(std::filesystem::path(home) / ".local/share");
    for (auto& dir : split(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
        data.push_back(std::move(dir));
    return load(data, split(std::getenv("PATH"), "/usr/local/bin:/usr/bin:/bin"));
}

} // namespace quillabode
