/*
 * Remembers stopped listeners and reports each one once if the same executable listens on its port
 * again, under another pid, within the window.
 */
#include "DevWatch/DevWatchRelaunchWatch.hpp"

#include <algorithm>

namespace quillabode {

void DevWatchRelaunchWatch::recordStop(const DevWatchListener& listener, double at) {
    // Keeps one entry per port, so a newer stop replaces the older one.
    std::erase_if(stopped_, [&](const Stopped& entry) { return entry.port == listener.port; });
    stopped_.push_back(
        {listener.process.name, listener.process.executablePath, listener.port, listener.process.identity.pid, at});
}

std::vector<std::string> DevWatchRelaunchWatch::relaunched(const std::vector<DevWatchListener>& listeners, double at) {
    // Expired entries go first, so a late return is not reported. Both times must come from the
    // same clock.
    std::erase_if(stopped_, [&](const Stopped& entry) { return at - entry.at > window; });
    std::vector<std::string> names;
    std::erase_if(stopped_, [&](const Stopped& entry) {
        const bool back = std::any_of(listeners.begin(), listeners.end(), [&](const DevWatchListener& listener) {
            return listener.port == entry.port && listener.process.executablePath == entry.executablePath &&
                   listener.process.identity.pid != entry.pid;
        });
        if (back) names.push_back(entry.name);
        return back;
    });
    return names;
}

} // namespace quillabode
