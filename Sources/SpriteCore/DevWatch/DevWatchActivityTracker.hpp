#pragma once

#include "DevWatch/DevWatchProcess.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillabode {

enum class DevWatchActivityState { calm, busy, hog, idleServer };

std::string toString(DevWatchActivityState state);
std::optional<DevWatchActivityState> devWatchActivityStateFromString(std::string_view raw);

/// Reads one snapshot after another and decides whether the machine is calm, busy, held by a CPU hog,
/// or has a development server that has sat idle for hours. Owned and used on the main thread.
class DevWatchActivityTracker {
public:
    DevWatchActivityState state() const { return state_; }
    /// Identities above 80 % for at least 120 s, by `identityOrder`.
    const std::vector<DevWatchProcessIdentity>& hogs() const { return hogs_; }
    /// Listening identities at most 1 % for more than 7200 s, by `identityOrder`.
    const std::vector<DevWatchProcessIdentity>& idleServers() const { return idleServers_; }

    void reset();
    /// `at` is the snapshot's sampling time in seconds of uptime; samples more than 45 s apart, or not
    /// later than the previous one, start every run over.
    DevWatchActivityState observe(std::optional<double> systemCPUPercent,
                                  const std::vector<DevWatchProcessUsage>& usages,
                                  const std::vector<DevWatchListener>& listeners, double at);

private:
    using SinceMap = std::unordered_map<DevWatchProcessIdentity, double, DevWatchProcessIdentityHash>;

    DevWatchActivityState state_ = DevWatchActivityState::calm;
    std::vector<DevWatchProcessIdentity> hogs_;
    std::vector<DevWatchProcessIdentity> idleServers_;
    std::optional<double> previousTime_;
    std::optional<double> busySince_;
    SinceMap hogSince_;
    SinceMap idleSince_;
};

/// The watch's generation counter: background results count only while `matches(token)` holds.
/// Shared between the main thread and the watch's work queue.
class DevWatchAuthorization {
public:
    /// Adds one (wrapping after the largest value) and returns the new value.
    std::uint64_t advance();
    std::uint64_t current() const;
    bool matches(std::uint64_t token) const;

private:
    mutable std::mutex lock_;
    std::uint64_t value_ = 0;
};

namespace DevWatchPolling {
/// 5 s while the panel is open, 30 s while it is closed.
double interval(bool panelOpen);
} // namespace DevWatchPolling

} // namespace quillabode
