#pragma once

#include "Foundation/Date.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillabode {

/// One run of one process. A reused pid gives another identity because the start time differs.
struct DevWatchProcessIdentity {
    std::int32_t pid = 0;
    std::uint32_t uid = 0;
    /// Microseconds since 1970-01-01 00:00 UTC.
    std::uint64_t startedAtMicroseconds = 0;

    Date startedAt() const;
    bool operator==(const DevWatchProcessIdentity&) const = default;
};

/// pid ascending, then start time, then uid.
bool identityOrder(const DevWatchProcessIdentity& a, const DevWatchProcessIdentity& b);
/// Sorts stably by `identityOrder`.
void sortByIdentityOrder(std::vector<DevWatchProcessIdentity>& identities);

struct DevWatchProcessIdentityHash {
    std::size_t operator()(const DevWatchProcessIdentity& identity) const;
};

} // namespace quillabode
