#pragma once

#include "DevWatch/DevWatchProcessIdentity.hpp"

#include <cstdint>
#include <string>

namespace quillabode {

/// One process as the sampler saw it.
struct DevWatchProcess {
    DevWatchProcessIdentity identity;
    std::string name;
    /// Empty when it cannot be read.
    std::string executablePath;
    /// Empty when it cannot be read.
    std::string workingDirectory;

    /// Seconds from the start to `at`, never negative.
    double uptime(Date at) const;
    bool operator==(const DevWatchProcess&) const = default;
};

/// A process listening on a TCP port.
struct DevWatchListener {
    DevWatchProcess process;
    std::uint16_t port = 0;
    bool operator==(const DevWatchListener&) const = default;
};

/// A process and its CPU use over the last sampling interval, in percent of one core (may exceed 100).
struct DevWatchProcessUsage {
    DevWatchProcess process;
    double cpuPercent = 0;
    bool operator==(const DevWatchProcessUsage&) const = default;
};

} // namespace quillabode
