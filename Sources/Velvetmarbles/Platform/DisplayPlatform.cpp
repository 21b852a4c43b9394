#include "Platform/DisplayPlatform.hpp"

#include "Foundation/Logger.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillabode {

namespace {

bool isSet(const std::optional<std::string>& value) { return value && !value->empty(); }

/// The platform names in a QT_QPA_PLATFORM value ("wayland;xcb" tries each in turn), without their options.
std::vector<std::string> platformNames(std::string_view value) {
    std::vector<std::string> names;
    while (!value.empty()) {
        const auto end = value.find(';');
        std::string_view entry = value.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty()) names.emplace_back(entry);
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + 1);
    }
    return names;
}

} // namespace

std::string waylandSocketPath(const std::function<std::optional<std::string>(const char*)>& environment) {
    const auto named = environment("WAYLAND_DISPLAY");
    const std::string name = isSet(named) ? *named : std::string("wayland-0");
    if (name.front() == '/') return name;
    const auto runtime = environment("XDG_RUNTIME_DIR");
    if (!isSet(runtime)) return {};
    return *runtime + "/" + name;
}

DisplayPlatform chooseDisplayPlatform(const std::function<std::optional<std::string>(const char*)>& environment,
                                      const WaylandCompositorProbe& compositorListens) {
    const auto wayland = environment("WAYLAND_DISPLAY");
    const auto x11 = environment("DISPLAY");
    const auto sessionType = environment("XDG_SESSION_TYPE");
    const auto chosen = environment("QT_QPA_PLATFORM");
    const bool waylandSession = isSet(wayland) || (sessionType && *sessionType == "wayland");

    DisplayPlatform platform;
    if (isSet(chosen)) {
        // The user's choice stands when one of its platforms can work; a Wayland platform plugin gets no shaped
        // windows or stacking, but it is theirs. Platforms that need no display (offscreen, vnc…) always can.
        platform.throughXwayland = waylandSession && isSet(x11) && chosen->starts_with("xcb");
        std::string missing;
        for (const std::string& name : platformNames(*chosen)) {
            if (name == "xcb") {
                if (isSet(x11)) return platform;
                if (missing.empty())
                    missing = "the platform \"" + *chosen + "\" needs an X server, and DISPLAY is not set";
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
        if (!missing.empty()) platform.problem = "No display: " + missing + ".";
        return platform;
    }
    if (!waylandSession) {
        if (!isSet(x11))
            platform.problem = "No display: neither DISPLAY nor WAYLAND_DISPLAY is set. Quillabode shows its "
                               "characters on an X11 desktop: start it from a desktop session.";
        return platform;
    }
    if (!isSet(x11)) {
        platform.problem = "This Wayland session has no Xwayland (DISPLAY is not set). Quillabode shows its "
                           "characters as X11 windows: install Xwayland (Debian's package xwayland) and log in again.";
        return platform;
    }
    platform.qtPlatform = "xcb";
    platform.throughXwayland = true;
    return platform;
}

bool unixSocketListens(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return false;
    const bool listens = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return listens;
}

std::optional<std::string> prepareDisplayPlatform(int argc, char** argv) {
    // Qt's own option wins over the environment, as it does in Qt.
    std::optional<std::string> platformArgument;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "-platform") platformArgument = argv[i + 1];
    }
    const auto environment = [&](const char* name) -> std::optional<std::string> {
        if (platformArgument && std::string_view(name) == "QT_QPA_PLATFORM") return platformArgument;
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    };
    const DisplayPlatform platform = chooseDisplayPlatform(environment, unixSocketListens);
    if (platform.problem) return platform.problem;
    if (platform.qtPlatform) setenv("QT_QPA_PLATFORM", platform.qtPlatform->c_str(), 1);
    if (platform.throughXwayland) {
        const char* display = std::getenv("DISPLAY");
        Log::info(std::string("This is a Wayland session: the characters are shown through Xwayland on display ") +
                  (display ? display : "") + ".");
    }
    return std::nullopt;
}

} // namespace quillabode
