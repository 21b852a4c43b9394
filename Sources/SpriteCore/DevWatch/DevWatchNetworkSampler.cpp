/*
 * Reduces the system's interface list to one timed sample of byte counters. The live reading
 * copies what it needs from the getifaddrs list into plain entries, takes the time, frees the list
 * and passes the entries to fromEntries, which filters them without any system call. The clock is
 * a parameter, and the overload without arguments supplies the steady clock.
 */
#include "DevWatch/DevWatchNetworkSampler.hpp"

#include <chrono>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

namespace quillabode {

DevWatchNetworkSample DevWatchNetworkSampler::fromEntries(const std::vector<InterfaceEntry>& entries,
                                                          double sampledAt) {
    DevWatchNetworkSample sample;
    sample.sampledAt = sampledAt;
    for (const auto& entry : entries) {
        if ((entry.flags & IFF_UP) == 0 || (entry.flags & IFF_RUNNING) == 0 || (entry.flags & IFF_LOOPBACK) != 0)
            continue;
        // An interface is also listed once for each of its IP addresses; those entries carry no
        // counters and are dropped here.
        if (entry.family != AF_PACKET || !entry.counters) continue;
        sample.interfaces.insert_or_assign(entry.name + "#" + std::to_string(entry.index), *entry.counters);
    }
    return sample;
}

std::optional<DevWatchNetworkSample> DevWatchNetworkSampler::sample(const std::function<double()>& uptime) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::vector<InterfaceEntry> entries;
    for (const ifaddrs* item = list; item; item = item->ifa_next) {
        InterfaceEntry entry;
        entry.name = item->ifa_name ? item->ifa_name : "";
        entry.flags = item->ifa_flags;
        // An interface can be listed without an address, so the pointer is tested before the
        // family is read.
        entry.family = item->ifa_addr ? item->ifa_addr->sa_family : AF_UNSPEC;
        if (entry.family == AF_PACKET) {
            entry.index = reinterpret_cast<const sockaddr_ll*>(item->ifa_addr)->sll_ifindex;
            // The link-layer entry's data is the kernel's link statistics with 32-bit byte counters.
            if (item->ifa_data) {
                const auto* stats = static_cast<const rtnl_link_stats*>(item->ifa_data);
                entry.counters = DevWatchNetworkCounters{stats->rx_bytes, stats->tx_bytes};
            }
        }
        entries.push_back(std::move(entry));
    }
    const double sampledAt = uptime();
    ::freeifaddrs(list);
    return fromEntries(entries, sampledAt);
}

std::optional<DevWatchNetworkSample> DevWatchNetworkSampler::sample() {
    // The steady clock never goes back, so a change of the wall clock cannot distort the time
    // between two samples.
    return sample(
        [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); });
}

} // namespace quillabode
