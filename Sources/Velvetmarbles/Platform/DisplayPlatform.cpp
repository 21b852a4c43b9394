/*
 * Settles, before Qt starts, whether windows can be shown and through which Qt platform.
 * prepareDisplayPlatform builds a lookup in which command-line options hide the environment
 * variables, then hands it to chooseDisplayPlatform with two probes that make real connections,
 * unixSocketListens and xDisplayRefusal. The answer is either a problem to report or a platform,
 * which is written to QT_QPA_PLATFORM for Qt to read later. Since lookup and probes are passed in,
 * the decision itself reads no process state directly.
 */
#include "Platform/DisplayPlatform.hpp"

#include "Foundation/Logger.hpp"

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace quillabode {

namespace {

// A variable that is set but empty counts as not set.
bool isSet(const std::optional<std::string>& value) { return value && !value->empty(); }

/// The platform names in a QT_QPA_PLATFORM value ("wayland;xcb" tries each in turn), without their options.
std::vector<std::string> platformNames(std::string_view value) {
    std::vector<std::string> names;
    while (!value.empty()) {
        // For "xcb:a=1;;wayland" the names are "xcb" and "wayland": the text after a colon is cut
        // off and the empty middle entry is skipped. Without a further semicolon, substr takes all
        // that remains and the loop ends.
        const auto end = value.find(';');
        std::string_view entry = value.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty()) names.emplace_back(entry);
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + 1);
    }
    return names;
}

/// The one-line reason when the X display does not take this client.
std::optional<std::string> unreachableXDisplay(const std::string& display, const XDisplayProbe& refusal) {
    if (!refusal) return std::nullopt;
    const auto why = refusal(display);
    if (!why) return std::nullopt;
    return "Quillabode cannot reach the X display " + display + "; " + *why;
}

} // namespace

std::string waylandSocketPath(const std::function<std::optional<std::string>(const char*)>& environment) {
    const auto named = environment("WAYLAND_DISPLAY");
    const std::string name = isSet(named) ? *named : std::string("wayland-0");
    // The name cannot be empty here, because isSet passes over an empty WAYLAND_DISPLAY, so
    // front() has a character to read. An absolute path needs no runtime folder.
    if (name.front() == '/') return name;
    const auto runtime = environment("XDG_RUNTIME_DIR");
    if (!isSet(runtime)) return {};
    return *runtime + "/" + name;
}

DisplayPlatform chooseDisplayPlatform(const std::function<std::optional<std::string>(const char*)>& environment,
                                      const WaylandCompositorProbe& compositorListens,
                                      const XDisplayProbe& xDisplayRefusal) {
    const auto wayland = environment("WAYLAND_DISPLAY");
    const auto x11 = environment("DISPLAY");
    const auto sessionType = environment("XDG_SESSION_TYPE");
    const auto chosen = environment("QT_QPA_PLATFORM");
    // XDG_SESSION_TYPE alone is enough to make this a Wayland session, even without
    // WAYLAND_DISPLAY.
    const bool waylandSession = isSet(wayland) || (sessionType && *sessionType == "wayland");

    DisplayPlatform platform;
    if (isSet(chosen)) {
        // The user's choice stands when one of its platforms can work; a Wayland platform plugin gets no shaped
        // windows or stacking, but it is theirs. Platforms that need no display (offscreen, vnc…) always can.
        platform.throughXwayland = waylandSession && isSet(x11) && chosen->starts_with("xcb");
        // Holds the reason of the first platform that cannot work, and counts only if none can.
        // With "wayland;xcb", no compositor and a reachable DISPLAY, the first entry fills it, but
        // the second returns without a problem.
        std::string missing;
        for (const std::string& name : platformNames(*chosen)) {
            if (name == "xcb") {
                std::optional<std::string> unreachable;
                if (isSet(x11)) {
                    unreachable = unreachableXDisplay(*x11, xDisplayRefusal);
                    if (!unreachable) return platform;
                }
                // A reachable display has already returned, so unreachable is empty here only when
                // DISPLAY is not set, and the fallback text fits.
                if (missing.empty())
                    missing = unreachable.value_or("the platform \"" + *chosen +
                                                   "\" needs an X server, and DISPLAY is not set");
            } else if (name.starts_with("wayland")) {
                // A connection handed down by the compositor needs no socket of ours to look at.
                if (isSet(environment("WAYLAND_SOCKET"))) return platform;
                const std::string socket = waylandSocketPath(environment);
                if (!compositorListens || (!socket.empty() && compositorListens(socket))) return platform;
                if (missing.empty())
                    missing = "the platform \"" + *chosen + "\" needs a Wayland compositor, and " +
                              (socket.empty() ? std::string("none can be found: XDG_RUNTIME_DIR is not set")
                                              : "none listens at " + socket);
            } else {
                return platform;
            }
        }
        // A value without any names, such as ";", leaves missing empty and is passed on to Qt
        // without a problem.
        if (!missing.empty()) platform.problem = "No display: " + missing + ".";
        return platform;
    }
    if (!waylandSession && !isSet(x11)) {
        platform.problem = "No display: neither DISPLAY nor WAYLAND_DISPLAY is set. Quillabode shows its "
                           "characters on an X11 desktop: start it from a desktop session.";
        return platform;
    }
    // This must be a Wayland session, as the check above has returned for a session with neither
    // display. What remains is to tell a lost compositor from a missing Xwayland.
    if (!isSet(x11)) {
        // Xwayland is what is missing only where a compositor answers; otherwise the session itself is gone.
        if (compositorListens && !isSet(environment("WAYLAND_SOCKET"))) {
            const std::string socket = waylandSocketPath(environment);
            if (socket.empty() || !compositorListens(socket)) {
                platform.problem = "No display: Quillabode cannot reach the Wayland display " +
                                   (isSet(wayland) ? *wayland : std::string("wayland-0")) + "; " +
                                   (socket.empty() ? "XDG_RUNTIME_DIR is not set, so its socket cannot be found."
                                                   : "no compositor answers there.");
                return platform;
            }
        }
        platform.problem = "This Wayland session has no Xwayland (DISPLAY is not set). Quillabode shows its "
                           "characters as X11 windows: install Xwayland (Debian's package xwayland) and log in again.";
        return platform;
    }
    if (const auto unreachable = unreachableXDisplay(*x11, xDisplayRefusal)) {
        platform.problem = "No display: " + *unreachable + ".";
        return platform;
    }
    // On plain X11 qtPlatform stays empty and Qt chooses for itself. In a Wayland session xcb has
    // to be named, or Qt could pick its Wayland plugin.
    if (waylandSession) {
        platform.qtPlatform = "xcb";
        platform.throughXwayland = true;
    }
    return platform;
}

bool unixSocketListens(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the array is refused too, so that the zero-filled address keeps a
    // terminating NUL. On Linux, where sun_path has 108 bytes, the longest path accepted has 107.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return false;
    // Connecting tells more than looking for the file, since a socket file can outlive the process
    // that listened on it.
    const bool listens = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return listens;
}

std::optional<std::string> xDisplayRefusal(const std::string& display) {
    // libxcb writes a server's reason for refusing a client straight to standard error: it is taken into our
    // own line instead.
    const int reasonFile = ::memfd_create("quillabode-x-refusal", MFD_CLOEXEC);
    // Stays -1 when either the memory file or the copy of standard error cannot be had; the
    // display is then still tried, only without capturing the server's words.
    const int savedError = reasonFile >= 0 ? ::dup(STDERR_FILENO) : -1;
    if (savedError >= 0) ::dup2(reasonFile, STDERR_FILENO);
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    // xcb_connect returns an object even on failure. Its error must be read before xcb_disconnect,
    // which frees it and is needed in both cases.
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    std::string reason;
    if (savedError >= 0) {
        ::dup2(savedError, STDERR_FILENO);
        ::close(savedError);
        std::array<char, 512> buffer{};
        // The writes through standard error moved the offset shared with reasonFile, so a plain
        // read would start at the end; pread starts at 0. At most 512 bytes of the reason are
        // kept.
        const ssize_t length = ::pread(reasonFile, buffer.data(), buffer.size(), 0);
        if (length > 0) reason.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    if (reasonFile >= 0) ::close(reasonFile);
    // The reason ends with a newline, and a NUL with it.
    while (!reason.empty() && (reason.back() == '\0' || std::isspace(static_cast<unsigned char>(reason.back()))))
        reason.pop_back();
    // The connection's error decides, not the captured text: with 0 the display is accepted
    // whatever was written.
    switch (error) {
    case 0: return std::nullopt;
    case XCB_CONN_CLOSED_PARSE_ERR: return "that is not the name of an X display";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "it has no such screen";
    default:
        // Captured text is taken to mean that a server answered and turned the client away;
        // silence, that none answered.
        if (!reason.empty()) return "its X server refuses this user (" + reason + ")";
        return "no X server answers there";
    }
}

std::optional<std::string> prepareDisplayPlatform(int argc, char** argv) {
    // Qt's own options win over the environment, as they do in Qt.
    std::optional<std::string> platformArgument;
    std::optional<std::string> displayArgument;
    // The bound guarantees a value after each option, so an option in last place is ignored, as is
    // everything when argc is 0. If an option is repeated, the last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "-platform") platformArgument = argv[i + 1];
        if (std::string_view(argv[i]) == "-display") displayArgument = argv[i + 1];
    }
    const auto environment = [&](const char* name) -> std::optional<std::string> {
        if (platformArgument && std::string_view(name) == "QT_QPA_PLATFORM") return platformArgument;
        if (displayArgument && std::string_view(name) == "DISPLAY") return displayArgument;
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    };
    const DisplayPlatform platform = chooseDisplayPlatform(environment, unixSocketListens, xDisplayRefusal);
    if (platform.problem) return platform.problem;
    // The final 1 allows overwriting, which matters when QT_QPA_PLATFORM exists but is empty: that
    // counts as no choice, yet setenv would otherwise leave it alone.
    if (platform.qtPlatform) setenv("QT_QPA_PLATFORM", platform.qtPlatform->c_str(), 1);
    // This also holds when the user chose xcb in a Wayland session, where nothing had to be set.
    if (platform.throughXwayland) {
        Log::info("This is a Wayland session: the characters are shown through Xwayland on display " +
                  environment("DISPLAY").value_or("") + ".");
    }
    return std::nullopt;
}

} // namespace quillabode
