/*
 * Works out where the program's settings, data, cache, resources, modules and helpers live. The
 * user folders start from an absolute XDG variable, else from the home folder, else from a
 * per-user folder under the temporary directory. Installed files are looked up from the
 * executable's own path, first beside it and then under the prefix one level up. Each call reads
 * the environment and the file system again, so no result is cached, and nothing here creates a
 * folder.
 */
#include "Foundation/Paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quillabode::Paths {

namespace fs = std::filesystem;

namespace {

// Unset, empty and relative values all give nullopt, so callers fall back the same way for each of
// them.
std::optional<fs::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return fs::path(value);
}

fs::path homeOrRoot() {
    if (auto found = home()) return *found;
    // No home at all: a private folder under /tmp keeps us from writing into the working directory.
    return fs::temp_directory_path() / ("quillabode-" + std::to_string(::getuid()));
}

/// A file of ours beside the program (a build, an unpacked folder), else in <prefix>/<folder>/quillabode, the
/// program being in <prefix>/bin.
fs::path besideOrInstalled(const std::string& fileName, const fs::path& program, const char* folderName) {
    // With the program /opt/q/bin/app, file x.so and folder lib, this tries /opt/q/bin/x.so, then
    // answers /opt/q/lib/quillabode/x.so without checking that it exists.
    const fs::path folder = program.parent_path();
    std::error_code error;
    if (fs::exists(folder / fileName, error)) return folder / fileName;
    return folder.parent_path() / folderName / "quillabode" / fileName;
}

} // namespace

std::optional<fs::path> home() {
    if (auto fromEnvironment = absoluteVariable("HOME")) return fromEnvironment;
    // The strings of the entry, pw_dir among them, are stored in this buffer, so it has to outlive
    // the copy into the returned path.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/')
        return fs::path(result->pw_dir);
    return std::nullopt;
}

fs::path configHome() {
    if (auto value = absoluteVariable("XDG_CONFIG_HOME")) return *value;
    return homeOrRoot() / ".config";
}

fs::path dataHome() {
    if (auto value = absoluteVariable("XDG_DATA_HOME")) return *value;
    return homeOrRoot() / ".local" / "share";
}

fs::path cacheHome() {
    if (auto value = absoluteVariable("XDG_CACHE_HOME")) return *value;
    return homeOrRoot() / ".cache";
}

fs::path configFolder() { return configHome() / "Quillabode"; }
fs::path settingsFile() { return configFolder() / "defaults.json"; }
fs::path applicationSupport() { return dataHome(); }

fs::path executable() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
}

fs::path resources() {
    // Taken as given: a relative value is accepted, and the folder is not checked for existence.
    if (const char* value = std::getenv("QUILLABODE_RESOURCES"); value != nullptr && value[0] != '\0')
        return fs::path(value);
    const fs::path folder = executable().parent_path();
    std::error_code error;
    if (fs::is_directory(folder / "Resources", error)) return folder / "Resources";
    return folder.parent_path() / "share" / "quillabode" / "Resources";
}

fs::path module(const std::string& fileName) { return module(fileName, executable()); }

fs::path helper(const std::string& fileName, const fs::path& program) {
    return besideOrInstalled(fileName, program, "libexec");
}

fs::path module(const std::string& fileName, const fs::path& program) {
    return besideOrInstalled(fileName, program, "lib");
}

} // namespace quillabode::Paths
