#pragma once

#include "Foundation/Json.hpp"
#include "Settings/InstallLocation.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

class AppNeighbours;
class ApplicationShell;
class CharacterCatalog;
class Clock;
class HotKeys;
class NotificationCenter;
class Pointer;
class ReduceMotion;
class Scheduler;
class Screens;
class SettingsStore;
class StatusBar;
class SystemEvents;
class Workspace;

/// Everything the application controller reaches outside itself: the platform, the makers of its
/// neighbours, and the facts of this run. The entry point gives the real ones; tests give fakes.
struct AppEnvironment {
    SettingsStore& defaults;
    Clock& clock;
    Scheduler& scheduler;
    Screens& screens;
    Pointer& pointer;
    SystemEvents& systemEvents;
    StatusBar& statusBar;
    Workspace& workspace;
    ApplicationShell& application;
    /// Global hot keys; made after the application object and destroyed before it.
    HotKeys& hotKeys;
    NotificationCenter& notifications;
    /// The desktop's Reduce Motion setting.
    ReduceMotion& reduceMotion;
    AppNeighbours& neighbours;
    const CharacterCatalog& characters;

    /// The application's information dictionary ("CFBundleShortVersionString", ...).
    Json infoDictionary;
    /// The process's arguments, the program first.
    std::vector<std::string> arguments;
    /// Where the user's application data lives (the focus light's timer file, for one).
    std::filesystem::path applicationSupport;
    /// The bundled resources ("icon.png", the character packs).
    std::filesystem::path resources;
    /// Where the application runs from, the user's home folder and the application's identifier, for
    /// the install offer.
    std::string bundleLocation;
    std::string homeFolder;
    std::optional<std::string> bundleIdentifier;
    InstallFolders installFolders;
};

} // namespace quillabode
