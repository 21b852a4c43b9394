/*
 * Maps between moments and elapsed minutes within one home day; the constructor fixes the bounds,
 * and date and minute clamp to them.
 */
#include "Clocks/WorldClockTravel.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

WorldClockTravel::WorldClockTravel(Date anchor, const TimeZone& zone) : homeTimeZone(zone) {
    start = homeTimeZone.startOfDay(anchor);
    end = homeTimeZone.addingDays(start, 1);
    if (!end.isFinite() || !(end > start)) end = start + 86400;
    // The end already belongs to the next day, hence the minus one: 24 hours give 1439, 23 hours
    // give 1379.
    const double minutes = std::round((end - start) / 60.0) - 1;
    maximumMinute = std::isfinite(minutes) ? std::max<std::int64_t>(0, static_cast<std::int64_t>(minutes)) : 0;
}

Date WorldClockTravel::date(double atMinute) const {
    // Clamped as a double first: a huge minute must not overflow an integer.
    const double rounded = std::isfinite(atMinute) ? std::round(atMinute) : 0;
    const double minute = std::clamp(rounded, 0.0, static_cast<double>(maximumMinute));
    return start + minute * 60;
}

double WorldClockTravel::minute(Date at) const {
    const double minutes = std::floor((at - start) / 60);
    // The clamp handles an infinite moment but would pass NaN through.
    if (std::isnan(minutes)) return 0;
    return std::clamp(minutes, 0.0, static_cast<double>(maximumMinute));
}

std::string WorldClockTravel::label(double atMinute, WorldClockFormatter& formatter) const {
    return formatter.time(date(atMinute), homeTimeZone);
}

} // namespace quillabode
