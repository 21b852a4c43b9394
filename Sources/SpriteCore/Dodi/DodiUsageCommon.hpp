#pragma once

#include <cstdint>
#include <limits>

// What the usage reader's pieces share.
namespace quillabode::DodiUsageCommon {

/// The length of a usage block: five hours.
inline constexpr double blockSeconds = 18'000;
/// The last second of the year 9999, in seconds since 1970.
inline constexpr double latestUnixSecond = 253'402'300'799;

/// The sum, or the largest value when it would overflow.
inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<std::int64_t>::max();
    return sum;
}

} // namespace quillabode::DodiUsageCommon
