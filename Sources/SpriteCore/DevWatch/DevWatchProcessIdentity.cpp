/*
 * Converts, orders and hashes process identities. The order and the hash both use the same three
 * fields as equality, so two identities tie in a sort only when they are equal, and equal ones
 * hash alike.
 */
#include "DevWatch/DevWatchProcessIdentity.hpp"

#include <algorithm>
#include <functional>

namespace quillabode {

Date DevWatchProcessIdentity::startedAt() const {
    return Date::fromUnix(static_cast<double>(startedAtMicroseconds) / 1'000'000.0);
}

bool identityOrder(const DevWatchProcessIdentity& a, const DevWatchProcessIdentity& b) {
    if (a.pid != b.pid) return a.pid < b.pid;
    if (a.startedAtMicroseconds != b.startedAtMicroseconds) return a.startedAtMicroseconds < b.startedAtMicroseconds;
    return a.uid < b.uid;
}

void sortByIdentityOrder(std::vector<DevWatchProcessIdentity>& identities) {
    std::stable_sort(identities.begin(), identities.end(), identityOrder);
}

std::size_t DevWatchProcessIdentityHash::operator()(const DevWatchProcessIdentity& identity) const {
    // pid, uid, start time, in that order.
    std::size_t seed = std::hash<std::int32_t>{}(identity.pid);
    // The shifts of the running seed make the result depend on the order of the calls. Unsigned
    // overflow simply wraps here.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::uint32_t>{}(identity.uid));
    mix(std::hash<std::uint64_t>{}(identity.startedAtMicroseconds));
    return seed;
}

} // namespace quillabode
