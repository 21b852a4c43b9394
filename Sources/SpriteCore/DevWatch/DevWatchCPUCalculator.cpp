/*
 * Computes CPU use from the difference between two cumulative samples, once for a process against
 * elapsed uptime and once for the machine as active ticks against all ticks. Both functions are
 * stateless, so the caller keeps the earlier sample and passes it first.
 */
#include "DevWatch/DevWatchCPUCalculator.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode::DevWatchCPUCalculator {

std::optional<double> percent(const DevWatchCPUSample& previous, const DevWatchCPUSample& current) {
    if (!(previous.identity == current.identity)) return std::nullopt;
    if (!std::isfinite(previous.sampledAt) || !std::isfinite(current.sampledAt)) return std::nullopt;
    const double elapsed = current.sampledAt - previous.sampledAt;
    if (!(elapsed > 0)) return std::nullopt;
    // The counters are unsigned: a smaller current value would wrap to a huge difference.
    if (current.totalCPUTimeNanoseconds < previous.totalCPUTimeNanoseconds) return std::nullopt;
    const auto used = static_cast<double>(current.totalCPUTimeNanoseconds - previous.totalCPUTimeNanoseconds);
    // For example, 3,000,000,000 ns used over 2 s gives 150.
    const double result = used / 1'000'000'000.0 * 100.0 / elapsed;
    if (!std::isfinite(result)) return std::nullopt;
    return result;
}

std::optional<double> systemPercent(const DevWatchSystemCPUSample& previous, const DevWatchSystemCPUSample& current) {
    if (current.activeTicks < previous.activeTicks || current.idleTicks < previous.idleTicks) return std::nullopt;
    const auto active = static_cast<double>(current.activeTicks - previous.activeTicks);
    const double total = active + static_cast<double>(current.idleTicks - previous.idleTicks);
    // Two equal readings have no ticks between them, which would mean dividing by zero.
    if (!(total > 0)) return std::nullopt;
    return std::min(active / total * 100.0, 100.0);
}

} // namespace quillabode::DevWatchCPUCalculator
