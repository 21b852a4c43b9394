#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quillabode {

/// Byte counters of one interface, wrapping at 2^32.
struct DevWatchNetworkCounters {
    std::uint32_t received = 0;
    std::uint32_t sent = 0;
    bool operator==(const DevWatchNetworkCounters&) const = default;
};

/// The counters of the active interfaces at one moment.
struct DevWatchNetworkSample {
    /// Keyed by name, "#", and the interface index ("eth0#2"): an interface that comes back under
    /// the same name gets a new key, so its restarted counters are never compared with the old ones.
    std::map<std::string, DevWatchNetworkCounters> interfaces;
    /// Seconds of uptime, read after the interfaces.
    double sampledAt = 0;
    bool operator==(const DevWatchNetworkSample&) const = default;
};

/// Download and upload in megabits per second.
struct DevWatchNetworkRate {
    double downloadMegabits = 0;
    double uploadMegabits = 0;

    static DevWatchNetworkRate zero() { return {}; }
    static DevWatchNetworkRate between(const std::optional<DevWatchNetworkSample>& previous,
                                       const DevWatchNetworkSample& current);
    /// "↓ 12.3 Mb/s  ↑ 0.5 Mb/s", always with a decimal point.
    std::string display() const;
    bool operator==(const DevWatchNetworkRate&) const = default;
};

} // namespace quillabode
