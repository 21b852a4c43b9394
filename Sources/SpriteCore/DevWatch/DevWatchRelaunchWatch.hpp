#pragma once

#include "DevWatch/DevWatchProcess.hpp"

#include <string>
#include <vector>

namespace quillabode {

/// Notices a stopped server that comes straight back on its port.
class DevWatchRelaunchWatch {
public:
    struct Stopped {
        std::string name;
        std::string executablePath;
        std::uint16_t port = 0;
        std::int32_t pid = 0;
        double at = 0;
        bool operator==(const Stopped&) const = default;
    };
    static constexpr double window = 20;

    const std::vector<Stopped>& stopped() const { return stopped_; }
    /// A stop signal to that listener's process was delivered; at most one entry per port.
    void recordStop(const DevWatchListener& listener, double at);
    /// The names of stopped servers back on their port under another pid, in entry order.
    std::vector<std::string> relaunched(const std::vector<DevWatchListener>& listeners, double at);

private:
    std::vector<Stopped> stopped_;
};

} // namespace quillabode
