#pragma once

#include "DevWatch/DevWatchProcessIdentity.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// One running desktop application as the watch saw it. On Linux the "bundle" is its desktop file
/// (path and id), or its executable when it has none.
struct DevWatchApp {
    DevWatchProcessIdentity identity;
    std::string name;
    std::optional<std::string> bundleIdentifier;
    /// Empty when the application has no bundle.
    std::string bundlePath;
    /// An ordinary application with windows of its own in the task list.
    bool regular = false;
    bool terminated = false;

    /// Our own identifiers, never listed.
    static constexpr const char* ownIdentifier = "com.quillabode.app";
    static constexpr const char* ownDevelopmentIdentifier = "com.quillabode.app.dev";

    /// The applications to show, in name order (case-insensitive, the user's locale), then by pid.
    static std::vector<DevWatchApp> filtered(const std::vector<DevWatchApp>& apps, std::uint32_t currentUID,
                                             std::int32_t selfPID,
                                             const std::optional<std::string>& selfBundleIdentifier);
    bool operator==(const DevWatchApp&) const = default;
};

/// One polite quit in progress.
struct DevWatchAppQuitAttempt {
    DevWatchApp app;
    /// Seconds of uptime when the quit was asked.
    double requestedAt = 0;

    /// A forced quit may be offered 3 s after the request, while the app is still exactly the same.
    bool canForce(const std::optional<DevWatchApp>& freshApp, double at) const;
};

} // namespace quillabode
