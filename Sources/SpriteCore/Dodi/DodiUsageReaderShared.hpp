#pragma once

#include <cstdint>
#include <limits>

// What the reader's files share.
namespace quillabode::DodiUsageReaderShared {

/// The length of a usage block: five hours.
inline constexpr double blockSeconds = 18'000;
/// The last second of the year 9999, in seconds since 1970.
inline constexpr double latestUnixSecond = 253'402'300'799;

} // namespace quillabode::DodiUsageReaderShared
