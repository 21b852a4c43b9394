/*
 * Turns two readings of interface byte counters into megabits per second and formats the result. A
 * missing earlier reading, a time gap that is not positive and finite, or a result that is not
 * finite gives a zero rate instead of an error.
 */
#include "DevWatch/DevWatchNetworkRate.hpp"

#include <cmath>
#include <cstdio>

namespace quillabode {

DevWatchNetworkRate DevWatchNetworkRate::between(const std::optional<DevWatchNetworkSample>& previous,
                                                 const DevWatchNetworkSample& current) {
    if (!previous) return zero();
    const double elapsed = current.sampledAt - previous->sampledAt;
    if (!std::isfinite(elapsed) || !(elapsed > 0)) return zero();
    double received = 0, sent = 0;
    for (const auto& [key, counters] : current.interfaces) {
        const auto before = previous->interfaces.find(key);
        // An interface without an earlier reading has no baseline; counting it would report its
        // whole total as traffic of this interval.
        if (before == previous->interfaces.end()) continue;
        // Unsigned 32-bit subtraction: a counter that wrapped once still gives the small difference.
        received += static_cast<std::uint32_t>(counters.received - before->second.received);
        // Going from 4,294,967,000 to 704 gives 1,000 bytes. Two wraps between samples cannot be
        // told from one.
        sent += static_cast<std::uint32_t>(counters.sent - before->second.sent);
    }
    // 2,500,000 bytes in 2 seconds are 10 megabits per second.
    DevWatchNetworkRate rate{8 * received / elapsed / 1'000'000, 8 * sent / elapsed / 1'000'000};
    if (!std::isfinite(rate.downloadMegabits) || !std::isfinite(rate.uploadMegabits)) return zero();
    return rate;
}

std::string DevWatchNetworkRate::display() const {
    // "%.1f", then whatever decimal separator the process locale chose becomes a point.
    const auto oneDecimal = [](double value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f", std::isfinite(value) ? value : 0.0);
        std::string result(text);
        for (auto& c : result)
            if (!(c >= '0' && c <= '9') && c != '-') c = '.';
        return result;
    };
    return "↓ " + oneDecimal(downloadMegabits) + " Mb/s  ↑ " + oneDecimal(uploadMegabits) + " Mb/s";
}

} // namespace quillabode
