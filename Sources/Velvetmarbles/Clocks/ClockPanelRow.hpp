#pragma once

#include <string>

namespace quillabode {

/// One clock of the tower as the world-clock panel lists it.
struct ClockPanelRow {
    /// The city's identifier, passed back in a replacement.
    std::string id;
    std::string city;
    std::string time;
    std::string detail;
    /// The home city cannot be replaced from the panel.
    bool isHome = false;

    bool operator==(const ClockPanelRow&) const = default;
};

} // namespace quillabode
