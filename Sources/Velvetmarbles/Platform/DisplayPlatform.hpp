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

/// Whether a Wayland compositor accepts connections on the socket at the path.
using WaylandCompositorProbe = std::function<bool(const std::string& socketPath)>;

/// Why the X display of that name does not take this client, in a few words; nullopt when it does.
using XDisplayProbe = std::function<std::optional<std::string>(const std::string& display)>;

/// The socket a Wayland client would connect to: WAYLAND_DISPLAY ("wayland-0" when unset), as a path or a
/// name in XDG_RUNTIME_DIR; empty when a name has no runtime folder to be in.
std::string waylandSocketPath(const std::function<std::optional<std::string>(const char*)>& environment);

/// Reads the session from the environment (WAYLAND_DISPLAY, DISPLAY, XDG_SESSION_TYPE, QT_QPA_PLATFORM); a
/// platform the user chose with QT_QPA_PLATFORM is kept when it can work. A problem is set when there is no
/// display at all, when the X display the windows would go to does not take them (as `xDisplayRefusal` tells),
/// when a Wayland session without DISPLAY has no compositor listening or no Xwayland, or when every platform the
/// user chose needs one that is missing (an X11 one without DISPLAY or whose display does not take them, a
/// Wayland one whose compositor does not listen, as `compositorListens` tells). Without a probe, the display or
/// compositor is assumed to be there.
DisplayPlatform chooseDisplayPlatform(const std::function<std::optional<std::string>(const char*)>& environment,
                                      const WaylandCompositorProbe& compositorListens = nullptr,
                                      const XDisplayProbe& xDisplayRefusal = nullptr);

/// Chooses from the process's environment and arguments (Qt's "-platform NAME" counts as QT_QPA_PLATFORM and its
/// "-display NAME" as DISPLAY), connecting to the display or compositor the windows would go to, as Qt will; sets
/// QT_QPA_PLATFORM when needed and logs once how the windows are shown. Returns the problem to report, one line,
/// when nothing can be shown: Qt would abort. Call before the application object.
std::optional<std::string> prepareDisplayPlatform(int argc = 0, char** argv = nullptr);

/// Whether something accepts connections on the Unix socket at the path.
bool unixSocketListens(const std::string& path);

/// Connects to the X display as Qt's X11 platform does (with the XAUTHORITY file or ~/.Xauthority) and tells
/// why that fails, with the server's own reason when it refuses; nullopt when the server takes this client.
std::optional<std::string> xDisplayRefusal(const std::string& display);

} // namespace quillabode
