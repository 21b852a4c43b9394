#pragma once

#include "DevWatch/DevWatchDesktopApps.hpp"
#include "DevWatch/DevWatchProcess.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// What a listening process is; it decides whether Stop and a localhost link are offered.
struct DevWatchKind {
    enum class Case { appHelper, devServer, database, tool, system };
    Case kind = Case::tool;
    /// The application's name, for `appHelper`.
    std::string app;

    static DevWatchKind appHelper(std::string app) { return {Case::appHelper, std::move(app)}; }
    static DevWatchKind of(Case kind) { return {kind, {}}; }

    /// Installed applications (`apps`, from their desktop files) count as application bundles do.
    static DevWatchKind classify(const DevWatchProcess& process, const DevWatchDesktopApps* apps = nullptr);
    /// The outermost "X.app" folder of a path, as "X".
    static std::optional<std::string> appBundle(std::string_view executablePath);
    /// "http://localhost:<port>" for development servers and tools on an HTTP-like port.
    static std::optional<std::string> httpURL(const DevWatchListener& listener,
                                              const DevWatchDesktopApps* apps = nullptr);

    bool canOfferStop() const { return kind == Case::devServer || kind == Case::database || kind == Case::tool; }
    bool isDeveloperProcess() const { return canOfferStop(); }
    bool operator==(const DevWatchKind&) const = default;
};

} // namespace quillabode
