#pragma once

#include "DevWatch/DevWatchNetworkRate.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// Reads the byte counters of the active network interfaces.
namespace DevWatchNetworkSampler {

/// One entry of the interface list as `getifaddrs` gives it.
struct InterfaceEntry {
    std::string name;
    unsigned int flags = 0;
    /// The address family; link-layer entries (AF_PACKET) carry the statistics.
    int family = 0;
    /// The system interface index of a link-layer entry.
    int index = 0;
    /// Received and sent bytes, when the entry carries statistics.
    std::optional<DevWatchNetworkCounters> counters;
};

/// Counts up and running, non-loopback link-layer entries with statistics; a later entry with the
/// same key replaces an earlier one.
DevWatchNetworkSample fromEntries(const std::vector<InterfaceEntry>& entries, double sampledAt);
/// The live reading; none when the interface list cannot be read.
std::optional<DevWatchNetworkSample> sample(const std::function<double()>& uptime);
std::optional<DevWatchNetworkSample> sample();

} // namespace DevWatchNetworkSampler

} // namespace quillabode
