#include "Platform/DisplayPlatform.hpp"

#include "Foundation/Logger.hpp"

#include <cstdlib>

namespace quillabode {

namespace {

bool isSet(const std::optional<std::string>& value) { return value && !value->empty(); }

} // namespace

DisplayPlatform chooseDisplayPlatform(const std::function<std::optional<std::string>(const char*)>& environment) {
    const auto wayland = environment("WAYLAND_DISPLAY");
    const auto x11 = environment("DISPLAY");
    const auto sessionType = environment("XDG_SESSION_TYPE");
    const auto chosen = environment("QT_QPA_PLATFORM");
    const bool waylandSession = isSet(wayland) || (sessionType && *sessionType == "wayland");

    DisplayPlatform platform;
    if (isSet(chosen)) {
        // The user's choice stands; a Wayland platform plugin gets no shaped windows or stacking, but it is theirs.
        platform.throughXwayland = waylandSession && isSet(x11) && chosen->starts_with("xcb");
        return platform;
    }
    if (!waylandSession) return platform;
    if (!isSet(x11)) {
        platform.problem = "This Wayland session has no Xwayland (DISPLAY is not set). Quillabode shows its "
                           "characters as X11 windows: install Xwayland (Debian's package xwayland) and log in again.";
        return platform;
    }
    platform.qtPlatform = "xcb";
    platform.throughXwayland = true;
    return platform;
}

std::optional<std::string> prepareDisplayPlatform() {
    const DisplayPlatform platform = chooseDisplayPlatform([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    });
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
