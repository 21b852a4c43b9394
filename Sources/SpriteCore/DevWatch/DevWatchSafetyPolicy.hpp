#pragma once

#include "DevWatch/DevWatchProcess.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillabode {

enum class DevWatchSafetyRefusal {
    protectedPID,
    anotherUser,
    incompleteIdentity,
    protectedPath,
    protectedProcess,
    selfProcess
};

std::string toString(DevWatchSafetyRefusal refusal);

/// Path standardisation without touching the file system: empty and "." components dropped, ".."
/// taken back, no trailing "/".
std::string devWatchStandardizedPath(std::string_view path);

/// Which processes the watch may manage at all.
struct DevWatchSafetyPolicy {
    std::uint32_t currentUserID = 0;
    std::int32_t selfPID = 0;
    std::optional<std::string> appExecutablePath;

    /// Lower case, letters and numbers only ("WindowServer" → "windowserver").
    static std::string normalizedName(std::string_view name);
    /// None when the process may be managed; the first check that fires decides.
    std::optional<DevWatchSafetyRefusal> refusal(const DevWatchProcess& process) const;
    /// Whether the watch may stop or quit the process: no check refuses it.
    bool canManage(const DevWatchProcess& process) const { return !refusal(process); }
    /// The same answer under its other name.
    bool allows(const DevWatchProcess& process) const { return canManage(process); }

    bool operator==(const DevWatchSafetyPolicy&) const = default;
};

/// What the user saw when asking to stop a listening process.
struct DevWatchProcessConfirmation {
    DevWatchProcess process;
    std::uint16_t port = 0;

    explicit DevWatchProcessConfirmation(const DevWatchListener& listener)
        : process(listener.process), port(listener.port) {}

    const DevWatchProcessIdentity& identity() const { return process.identity; }
    const std::string& name() const { return process.name; }
    const std::string& workingDirectory() const { return process.workingDirectory; }
    /// "node · :3000", a line feed, then the working directory.
    std::string displayDetails() const;
    bool matchesFresh(const DevWatchProcess& fresh, const std::set<std::uint16_t>& listeningPorts) const;
    bool operator==(const DevWatchProcessConfirmation&) const = default;
};

} // namespace quillabode
