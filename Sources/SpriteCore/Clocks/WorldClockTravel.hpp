#pragma once

#include "Clocks/WorldClockFormatter.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/TimeZone.hpp"

#include <cstdint>
#include <string>

namespace quillabode {

/// One calendar day of the home zone, as minutes a time scrub moves along. A day on which the clocks
/// change has 23 or 25 hours (or 23½ on Lord Howe Island), so its last minute is not always 1439.
struct WorldClockTravel {
    Date start;
    Date end;
    TimeZone homeTimeZone = TimeZone::utc();
    /// The last whole minute of the day counted from `start`; never below 0.
    std::int64_t maximumMinute = 0;

    WorldClockTravel(Date anchor, const TimeZone& homeTimeZone);

    /// The moment of a minute of the day, rounded to a whole minute and kept inside the day; a minute that
    /// is not finite counts as 0.
    Date date(double atMinute) const;
    /// The whole minutes from the start of the day to the moment, rounded down and kept inside the day.
    double minute(Date at) const;
    /// The home time of day at the minute.
    std::string label(double atMinute, WorldClockFormatter& formatter) const;

    bool operator==(const WorldClockTravel&) const = default;
};

} // namespace quillabode
