#pragma once

#include "DevWatch/DevWatchApp.hpp"
#include "DevWatch/DevWatchDockerContainer.hpp"
#include "DevWatch/DevWatchListenerKey.hpp"
#include "DevWatch/DevWatchPanelRow.hpp"
#include "DevWatch/DevWatchPlatform.hpp"
#include "Foundation/Date.hpp"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The watch panel's rows, built from the watch's state at one moment, and the texts they show. Nothing here
// keeps state or reaches the desktop: what the rows need of the machine is in the state they are given.
namespace quillabode::DevWatchRows {

using RunningApps = std::vector<std::pair<DevWatchApp, DevWatchRunningApplication>>;
using QuitAttempts = std::unordered_map<DevWatchProcessIdentity, DevWatchAppQuitAttempt, DevWatchProcessIdentityHash>;

/// The watch's state the rows are built from; the references point into the watch for one build.
struct State {
    /// Uptime, for gates, quit attempts and the message.
    double now = 0;
    /// Process uptimes are measured against it.
    Date date;
    const std::optional<DevWatchSnapshot>& snapshot;
    const DevWatchGates& gates;
    const std::vector<DevWatchProcessIdentity>& idleServers;
    const DevWatchSafetyPolicy& policy;
    const DevWatchDesktopApps* desktopApps = nullptr;
    const std::string& homeFolder;
    bool inFlight = false;
    bool actionBusy = false;
    /// The container engine's socket is there.
    bool dockerAvailable = false;
    const std::vector<DevWatchDockerContainer>& containers;
    const std::string& dockerStatus;
    bool showApps = false;
    bool showAll = false;
    /// Read only while the running applications are shown.
    const RunningApps& apps;
    const QuitAttempts& quitAttempts;
    const std::optional<std::string>& message;
    double messageUntil = 0;
    /// The script a dev server runs, asked only for a process whose folder names no project.
    std::function<std::optional<std::string>(const DevWatchProcess&)> scriptName;
};

/// What the rows' buttons and links do.
struct Callbacks {
    std::function<void()> poll;
    std::function<void(const DevWatchListener&, bool force)> confirmStop;
    std::function<void(const DevWatchListener&, const std::string& url)> open;
    std::function<void(const DevWatchDockerContainer&)> confirmContainer;
    std::function<void(const DevWatchApp&, bool force)> quit;
    std::function<void()> showApps;
    std::function<void()> toggleAppHelpers;
};

/// The panel's rows, section by section, then the message while it lasts.
std::vector<DevWatchPanelRow> build(const State& state, const Callbacks& callbacks);

/// Drops control characters (Cc and Cf) and nothing else.
std::string clean(const std::string& text);
/// "~/site" for a folder below home; "Folder unavailable" for none.
std::string shortFolder(const std::string& path, const std::string& homeFolder);
std::string ports(const DevWatchDockerContainer& container);
/// The project a process serves: its folder's name, else its script's, else its own.
std::string project(const DevWatchProcess& process, const std::string& homeFolder,
                    const std::function<std::optional<std::string>(const DevWatchProcess&)>& scriptName);

} // namespace quillabode::DevWatchRows
