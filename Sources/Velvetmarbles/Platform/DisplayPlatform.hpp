#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quillabode {

/// How the program reaches the screen. Its windows are shaped, stacked and placed with X11 requests, so in a
/// Wayland session it runs as an X11 client of the session's Xwayland.
struct DisplayPlatform {
    /// The Qt platform to ask for before the application object exists; nullopt leaves Qt's own choice.
    std::optional<std::string> qtPlatform;
    /// True when the windows go through a Wayland session's Xwayland.
    bool throughXwayland = false;
    /// Set when the program cannot show anything here; say it and stop.
    std::optional<std::string> problem;
};

/// Reads the session from the environment (WAYLAND_DISPLAY, DISPLAY, XDG_SESSION_TYPE, QT_QPA_PLATFORM); a
/// platform the user chose with QT_QPA_PLATFORM is kept.
DisplayPlatform chooseDisplayPlatform(const std::function<std::optional<std::string>(const char*)>& environment);

/// Chooses from the process's environment, sets QT_QPA_PLATFORM when needed and logs once how the windows
/// are shown. Returns the problem to report when nothing can be shown. Call before the application object.
std::optional<std::string> prepareDisplayPlatform();

} // namespace quillabode
