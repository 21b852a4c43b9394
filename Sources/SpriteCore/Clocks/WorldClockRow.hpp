#pragma once

#include <cstdint>
#include <string>

namespace quillabode {

/// One city as the clocks show it at a moment.
struct WorldClockRow {
    std::string identifier;
    std::string city;
    std::string region;
    std::string time;
    /// Weekday and date in the city when it is on another calendar day than home; empty otherwise.
    std::string dayLabel;
    /// Calendar days from home to the city.
    std::int64_t dayDifference = 0;
    /// The offset from home, "+5:30".
    std::string difference;
    /// The city's offset from GMT minus the home's, in seconds.
    std::int64_t differenceSeconds = 0;
    bool isHome = false;
    /// Always true for the home row.
    bool isPinned = false;

    const std::string& id() const { return identifier; }
    bool operator==(const WorldClockRow&) const = default;
};

} // namespace quillabode
