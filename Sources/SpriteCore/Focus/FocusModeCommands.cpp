/*
 * Runs, lists and installs the executables kept in one private folder. distrust() is the gate that
 * running, listing and installing share: it returns a reason to refuse, or nullopt when the
 * command may run. run() asks it before starting a process, list() filters with it, and install()
 * leaves alone the commands it accepts. install() first reads the defaults and has one of them
 * check the desktop, so a failure there leaves the folder untouched; only then does it make the
 * folder private and write the commands.
 */
#include "Focus/FocusModeCommands.hpp"

#include "Focus/FocusModeLink.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillabode {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t outputLimit = 64 * 1024;
constexpr double killGrace = 1;
constexpr double checkTimeout = 10;

// The name is joined to the folder, so a slash or a dot name could lead out of it. A NUL would cut
// the path short in c_str(), and the file checked would not be the one named.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// One group or other write bit is enough to refuse: mode 0775 fails, 0755 passes. The owner must
// be the effective user, so a file owned by root is refused for an ordinary user too.
std::optional<std::string> distrustMode(const struct stat& info, const char* what) {
    if (info.st_uid != ::geteuid()) return std::string(what) + " belongs to another user";
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return std::string(what) + " is writable by others";
    return std::nullopt;
}

} // namespace

std::string_view message(FocusModeInstallError error) {
    switch (error) {
    case FocusModeInstallError::unsupportedDesktop:
        return "Found neither dunst nor GNOME notification settings to switch.";
    case FocusModeInstallError::missingDefaults: return "The default scripts are missing from this installation.";
    case FocusModeInstallError::couldNotWrite: return "Couldn't write the scripts.";
    }
    return "";
}

FocusModeCommands::FocusModeCommands() : FocusModeCommands(defaultFolder(), Paths::resources() / "focus-shortcuts") {}

FocusModeCommands::FocusModeCommands(fs::path folder, fs::path bundled)
    : folder_(std::move(folder)), bundled_(std::move(bundled)) {}

fs::path FocusModeCommands::defaultFolder() { return Paths::configFolder() / "focus-shortcuts"; }

std::optional<std::string> FocusModeCommands::distrustFolder() const {
    // stat follows a symbolic link, so the folder itself may be a link; the owner and mode tested
    // are those of the directory it leads to.
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0) return "the folder " + folder_.string() + " is missing";
    if (!S_ISDIR(info.st_mode)) return folder_.string() + " is not a folder";
    return distrustMode(info, "the folder");
}

std::optional<std::string> FocusModeCommands::distrust(std::string_view name) const {
    if (!isPlainName(name)) return "not a command name";
    if (auto reason = distrustFolder()) return reason;
    struct stat info {};
    // lstat: a symbolic link is not a regular file, whatever it points to.
    if (::lstat((folder_ / name).c_str(), &info) != 0) return "missing";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (auto reason = distrustMode(info, "the file")) return reason;
    if (!(info.st_mode & S_IXUSR)) return "not executable";
    return std::nullopt;
}

std::optional<std::string> FocusModeCommands::run(std::string_view name, double timeout,
                                                  const ProcessCancellation* cancellation) const {
    if (const auto reason = distrust(name)) {
        // A missing command is the usual state before the user adds them; say only why one is refused.
        if (*reason != "missing") Log::info(Log::format("Focus shortcut %@ not run: %@", {name, *reason}));
        return std::nullopt;
    }
    ProcessRequest request;
    request.executable = folder_ / name;
    request.timeout = timeout;
    request.killGrace = killGrace;
    request.outputLimit = outputLimit;
    request.cancellation = cancellation;
    const ProcessResult result = ProcessRunner::run(request);
    if (!result.succeeded()) return std::nullopt;
    return UnicodeText::fromUTF32(UnicodeText::toUTF32(result.output));
}

std::string FocusModeCommands::list() const {
    if (distrustFolder()) return "";
    std::vector<std::string> names;
    std::error_code error;
    // When the folder can't be opened, error is set and the loop never starts. An error while
    // advancing ends it, and the names found so far are still listed.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!distrust(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& name : names)
        text += name + "\n";
    return text;
}

std::optional<FocusModeInstallError> FocusModeCommands::install() const {
    const std::string_view names[] = {FocusModeLink::onShortcut, FocusModeLink::offShortcut};
    std::vector<std::string> contents;
    // Both defaults are read before anything is written, so one missing file can't leave half an
    // installation.
    for (const auto name : names) {
        std::error_code error;
        const auto content = readWholeFile(bundled_ / name, error);
        if (!content) return FocusModeInstallError::missingDefaults;
        contents.push_back(*content);
    }

    // The defaults know which desktops they can switch; ask before installing anything.
    ProcessRequest check;
    // Going through the shell means the bundled script needs no executable bit of its own. The
    // "on" script answers for both.
    check.executable = "/bin/sh";
    check.arguments = {(bundled_ / names[0]).string(), "--check"};
    check.timeout = checkTimeout;
    check.killGrace = killGrace;
    if (!ProcessRunner::run(check).succeeded()) return FocusModeInstallError::unsupportedDesktop;

    try {
        createFolders(folder_, 0700);
    } catch (const FileError& error) {
        Log::error(Log::format("Couldn't create %@: %@", {folder_.string(), error.what()}));
        return FocusModeInstallError::couldNotWrite;
    }
    // The folder may have existed before, so its owner is checked before its mode is changed.
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return FocusModeInstallError::couldNotWrite;
    // Our own folder: make it private again if it was opened up.
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder_.c_str(), 0700) != 0)
        return FocusModeInstallError::couldNotWrite;

    for (std::size_t i = 0; i < contents.size(); ++i) {
        const fs::path target = folder_ / names[i];
        // This must come after the chmod: distrust() looks at the folder too, so with a folder
        // left at 0775 it would refuse a working command, which would then be set aside and
        // replaced.
        if (!distrust(names[i])) continue; // the user's own working command stays
        struct stat existing {};
        // lstat also finds a symbolic link whose target is gone, so the link itself is set aside.
        if (::lstat(target.c_str(), &existing) == 0) {
            const auto stamp =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
            const auto aside = setFileAside(target, ".replaced-" + std::to_string(stamp));
            if (!aside) return FocusModeInstallError::couldNotWrite;
            Log::info(Log::format("Set %@ aside as %@", {target.string(), aside->string()}));
        }
        try {
            // Mode 0700 meets the owner and mode rules of distrust(). If the second write fails,
            // the first command stays, and a later install() skips it.
            writeFileAtomically(target, contents[i], AtomicWriteOptions{0700, 0700});
        } catch (const FileError& error) {
            Log::error(Log::format("Couldn't write %@: %@", {target.string(), error.what()}));
            return FocusModeInstallError::couldNotWrite;
        }
    }
    return std::nullopt;
}

} // namespace quillabode
