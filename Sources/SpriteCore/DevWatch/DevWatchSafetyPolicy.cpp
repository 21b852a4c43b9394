/*
 * Decides whether a process may be stopped from here, and whether a stop the user confirmed still
 * fits what is running. The refusal checks go from plain identity fields to standardised paths and
 * last to normalised names, and the first hit is the answer. That order matters to the sampler,
 * which drops a reading refused for most reasons but keeps one marked as incomplete or as this
 * program's own.
 */
#include "DevWatch/DevWatchSafetyPolicy.hpp"

#include "Foundation/UnicodeText.hpp"

#include <array>
#include <unicode/uchar.h>
#include <vector>

namespace quillabode {

std::string toString(DevWatchSafetyRefusal refusal) {
    switch (refusal) {
    case DevWatchSafetyRefusal::protectedPID: return "protectedPID";
    case DevWatchSafetyRefusal::anotherUser: return "anotherUser";
    case DevWatchSafetyRefusal::incompleteIdentity: return "incompleteIdentity";
    case DevWatchSafetyRefusal::protectedPath: return "protectedPath";
    case DevWatchSafetyRefusal::protectedProcess: return "protectedProcess";
    case DevWatchSafetyRefusal::selfProcess: return "selfProcess";
    }
    // Reached only by a value outside the enumerators; it gives an empty string.
    return {};
}

// Works on text alone, so symbolic links stay unresolved. "/usr/lib/../libexec/./x/" becomes
// "/usr/libexec/x".
std::string devWatchStandardizedPath(std::string_view path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The end counts as a separator: "a/" yields "a" and then an empty part, which is dropped. An
    // empty path runs once and gives an empty result.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // Nothing lies above the root, so "/../etc" becomes "/etc".
        if (part == ".." && absolute) {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        // A relative path keeps the ".." it cannot take back: "a/../../b" becomes "../b".
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += '/';
        result += parts[i];
    }
    return result;
}

namespace {

// The macOS system areas and their Linux counterparts: the init system's own programs.
constexpr std::array protectedRoots{"/System", "/usr/libexec", "/usr/lib/systemd", "/lib/systemd"};

// Compared after `normalizedName`. Beside the program itself: the init system, the message bus, the
// sound server and the desktop shells and window managers a user must never stop from here.
constexpr std::array protectedNames{
    "launchd",    "windowserver",       "finder",           "dock",         "quillabode",    "velvetmarbles",
    "systemd",    "dbusdaemon",         "dbusbroker",       "pipewire",     "pipewirepulse", "wireplumber",
    "pulseaudio", "gnomeshell",         "plasmashell",      "kwinx11",      "kwinwayland",   "xorg",
    "xwayland",   "gnomesessionbinary", "xdgdesktopportal", "xfce4session", "xfwm4",         "openbox"};

// The slash after the root keeps siblings apart: "/usr/libexec/x" is under "/usr/libexec",
// "/usr/libexecutor" is not.
bool isUnder(const std::string& path, std::string_view root) {
    return path == root || (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Dropping punctuation lets "dbus-daemon" match the entry "dbusdaemon", so a new entry in the
// protected list must be written in this reduced form.
std::string DevWatchSafetyPolicy::normalizedName(std::string_view name) {
    std::u32string kept;
    for (char32_t c : UnicodeText::toUTF32(UnicodeText::lowercased(name))) {
        const auto type = u_charType(static_cast<UChar32>(c));
        const bool letter = u_isalpha(static_cast<UChar32>(c));
        const bool number = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
        if (letter || number) kept.push_back(c);
    }
    return UnicodeText::fromUTF32(kept);
}

std::optional<DevWatchSafetyRefusal> DevWatchSafetyPolicy::refusal(const DevWatchProcess& process) const {
    const auto& identity = process.identity;
    // Also catches zero and negative pids.
    if (identity.pid < 100) return DevWatchSafetyRefusal::protectedPID;
    if (identity.uid != currentUserID) return DevWatchSafetyRefusal::anotherUser;
    if (identity.pid == selfPID) return DevWatchSafetyRefusal::selfProcess;
    // Without a start time, a reused pid could not be told from the process that had it before.
    if (identity.startedAtMicroseconds == 0) return DevWatchSafetyRefusal::incompleteIdentity;
    if (UnicodeText::trimmed(process.name).empty()) return DevWatchSafetyRefusal::incompleteIdentity;
    // An unreadable link arrives as an empty path and is refused here. The root comparison below
    // also relies on absolute paths.
    if (!process.executablePath.starts_with('/')) return DevWatchSafetyRefusal::incompleteIdentity;
    if (!process.workingDirectory.starts_with('/')) return DevWatchSafetyRefusal::incompleteIdentity;
    if (process.executablePath.find('\0') != std::string::npos) return DevWatchSafetyRefusal::incompleteIdentity;
    if (process.workingDirectory.find('\0') != std::string::npos) return DevWatchSafetyRefusal::incompleteIdentity;

    const auto executable = devWatchStandardizedPath(process.executablePath);
    const auto directory = devWatchStandardizedPath(process.workingDirectory);
    // Either path is enough to refuse: a program from elsewhere working inside a protected root is
    // refused too.
    for (const auto& path : {executable, directory})
        for (std::string_view root : protectedRoots)
            if (isUnder(path, root)) return DevWatchSafetyRefusal::protectedPath;

    // Catches a second instance of this program, which has another pid.
    if (appExecutablePath && devWatchStandardizedPath(*appExecutablePath) == executable)
        return DevWatchSafetyRefusal::selfProcess;

    // The reported name can differ from the executable's file name, so both are tried. Only a full
    // match counts: "dockerd" is not caught by "dock".
    for (const auto& name : {normalizedName(process.name), normalizedName(lastComponent(executable))})
        for (std::string_view protectedName : protectedNames)
            if (name == protectedName) return DevWatchSafetyRefusal::protectedProcess;
    return std::nullopt;
}

std::string DevWatchProcessConfirmation::displayDetails() const {
    return process.name + " · :" + std::to_string(port) + "\n" + process.workingDirectory;
}

// The ports must be those of the same fresh process, since nothing here ties the two arguments
// together. Port 0 never matches, even if the set holds it.
bool DevWatchProcessConfirmation::matchesFresh(const DevWatchProcess& fresh,
                                               const std::set<std::uint16_t>& listeningPorts) const {
    return fresh == process && port != 0 && listeningPorts.contains(port);
}

} // namespace quillabode
