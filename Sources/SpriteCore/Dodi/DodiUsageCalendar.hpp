#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/TimeZone.hpp"

#include <optional>

namespace quillabode {

/// The hours and weeks of the usage estimate: weeks start on Monday at 00:00 in the zone.
class DodiUsageCalendar {
public:
    /// A calendar in the system's time zone, followed as it changes (a traveller's week and blocks move with
    /// the zone now in force, not the zone the process started in).
    static DodiUsageCalendar current() { return DodiUsageCalendar(); }
    /// A calendar fixed to one zone.
    explicit DodiUsageCalendar(TimeZone zone) : fixed_(std::move(zone)) {}

    /// The zone in force now.
    TimeZone zone() const { return fixed_ ? *fixed_ : TimeZone::current(); }
    /// The start of the local hour that contains the instant.
    static Date startOfHour(const TimeZone& zone, Date at);
    /// Monday 00:00 (or the first instant of that day) of the week that contains the instant.
    static Date startOfWeek(const TimeZone& zone, Date at);

private:
    DodiUsageCalendar() = default;
    std::optional<TimeZone> fixed_;
};

} // namespace quillabode
