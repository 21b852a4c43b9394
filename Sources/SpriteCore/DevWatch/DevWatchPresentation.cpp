#include "DevWatch/DevWatchPresentation.hpp"

#include <cmath>

namespace quillabode {

std::string DevWatchPresentation::uptime(double seconds) {
    // Anything else is out of contract; show it as no time rather than overflow a conversion.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e15) seconds = 0;
    const auto whole = [seconds](double unit) { return std::to_string(static_cast<long long>(seconds / unit)); };
    if (seconds >= 86400) return whole(86400) + "d";
    if (seconds >= 3600) return whole(3600) + "h";
    if (seconds >= 60) return whole(60) + "m";
    return whole(1) + "s";
}

std::string DevWatchPresentation::serverMeta(double uptime, bool quiet) {
    return quiet ? "quiet 2h+" : "up " + DevWatchPresentation::uptime(uptime);
}

} // namespace quillabode
