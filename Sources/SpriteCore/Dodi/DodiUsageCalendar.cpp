/*
 * Rounds instants down to the hour or the Monday of their zone; a date that is not finite comes
 * back unchanged.
 */
#include "Dodi/DodiUsageCalendar.hpp"

#include <cmath>

namespace quillabode {

Date DodiUsageCalendar::startOfHour(const TimeZone& zone, Date at) {
    if (!at.isFinite()) return at;
    // The zone's offset is added before rounding and removed after it: at +5:30 hours begin at
    // half past in UTC.
    const double offset = zone.secondsFromGMT(at);
    const double local = at.unixSeconds() + offset;
    return Date::fromUnix(std::floor(local / 3'600) * 3'600 - offset);
}

Date DodiUsageCalendar::startOfWeek(const TimeZone& zone, Date at) {
    if (!at.isFinite()) return at;
    const LocalDateTime local = zone.localDateTime(at);
    // Weekday 2 gives 0 days back, weekday 1 gives 6.
    const long long daysSinceMonday = (static_cast<long long>(local.weekday) + 5) % 7;
    const CivilDate monday = civilFromDays(zone.localDayNumber(at) - daysSinceMonday);
    return zone.date(monday.year, monday.month, monday.day);
}

} // namespace quillabode
