#pragma once

#include "DevWatch/DevWatchProcessIdentity.hpp"
#include "DevWatch/DevWatchTerminationGate.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace quillabode {

/// One listening port of one run of a process: the key of the watch's stop gates.
struct DevWatchListenerKey {
    DevWatchProcessIdentity identity;
    std::uint16_t port = 0;
    bool operator==(const DevWatchListenerKey&) const = default;
};

struct DevWatchListenerKeyHash {
    std::size_t operator()(const DevWatchListenerKey& key) const {
        std::size_t seed = DevWatchProcessIdentityHash()(key.identity);
        seed ^= std::hash<std::uint16_t>()(key.port) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};

/// The listeners whose polite stop was delivered, each with the gate that may later allow the forced stop.
using DevWatchGates = std::unordered_map<DevWatchListenerKey, DevWatchTerminationGate, DevWatchListenerKeyHash>;

} // namespace quillabode
