#pragma once

#include <string>

namespace quillabode {

/// Uptime texts of the watch's rows.
namespace DevWatchPresentation {
/// Whole units, truncated: "2d", "1h", "59m", "59s". Given finite, non-negative seconds.
std::string uptime(double seconds);
/// "quiet 2h+" for an idle server, else "up " and the uptime.
std::string serverMeta(double uptime, bool quiet);
} // namespace DevWatchPresentation

} // namespace quillabode
