#pragma once

#include "DevWatch/DevWatchProcessIdentity.hpp"

#include <cstdint>
#include <optional>

namespace quillabode {

/// The cumulative CPU time of one process at one moment.
struct DevWatchCPUSample {
    DevWatchProcessIdentity identity;
    /// User plus system time so far.
    std::uint64_t totalCPUTimeNanoseconds = 0;
    /// Seconds of system uptime.
    double sampledAt = 0;
    bool operator==(const DevWatchCPUSample&) const = default;
};

/// The machine's cumulative processor ticks.
struct DevWatchSystemCPUSample {
    std::uint64_t activeTicks = 0;
    std::uint64_t idleTicks = 0;
    bool operator==(const DevWatchSystemCPUSample&) const = default;
};

/// Turns two cumulative readings into a percentage; every impossible case gives none.
namespace DevWatchCPUCalculator {

/// Percent of one core, not clamped (four busy cores give about 400).
std::optional<double> percent(const DevWatchCPUSample& previous, const DevWatchCPUSample& current);
/// The machine's busy share, at most 100.
std::optional<double> systemPercent(const DevWatchSystemCPUSample& previous, const DevWatchSystemCPUSample& current);

} // namespace DevWatchCPUCalculator

} // namespace quillabode
