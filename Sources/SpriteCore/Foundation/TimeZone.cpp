/*
 * Turns instants into wall-clock fields and back for either a database zone or a fixed offset. The
 * factory functions settle which of the two a TimeZone is: a null zone_ means that fixedOffset_
 * holds the whole rule, otherwise the offset is looked up for each instant. Going to local time,
 * localDateTime adds the offset and splits the sum into days and seconds. Coming back, date has to
 * find the offset from the wall time itself, which a clock change can skip or repeat. Day
 * arithmetic passes through both directions and counts calendar days between them.
 */
#include "Foundation/TimeZone.hpp"

#include "Foundation/Logger.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <date/tz.h>
#include <fstream>
#include <sstream>

namespace quillabode {

namespace {

using Seconds = std::chrono::duration<long long>;

// Rounds down, so half a second before 1970 (-0.5) belongs to second -1 and not to second 0. The
// cast needs a finite value, which callers check first.
date::sys_seconds toSys(Date at) {
    const double unix = std::floor(at.unixSeconds());
    return date::sys_seconds(Seconds(static_cast<long long>(unix)));
}

// Seconds are written only when there are some: 19800 gives "GMT+0530" and 3601 gives
// "GMT+010001". Since zones compare by identifier, two different offsets must never share a name.
std::string fixedIdentifier(int offset) {
    const int magnitude = std::abs(offset);
    char buffer[32];
    const int hours = magnitude / 3600;
    const int minutes = magnitude / 60 % 60;
    const int seconds = magnitude % 60;
    if (offset == 0) return "GMT";
    if (seconds != 0)
        std::snprintf(buffer, sizeof buffer, "GMT%c%02d%02d%02d", offset < 0 ? '-' : '+', hours, minutes, seconds);
    else
        std::snprintf(buffer, sizeof buffer, "GMT%c%02d%02d", offset < 0 ? '-' : '+', hours, minutes);
    return buffer;
}

// The database folder also holds "localtime", the system's own setting, which is no zone name.
bool isZoneName(std::string_view identifier) { return !identifier.empty() && identifier != "localtime"; }

// The library throws for a name it does not know; here that becomes null, so callers need only one
// test. A database that fails to load ends the same way.
const date::time_zone* locate(std::string_view identifier) {
    if (!isZoneName(identifier)) return nullptr;
    try {
        return date::locate_zone(identifier);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    const date::time_zone* zone = locate(identifier);
    if (zone == nullptr) return std::nullopt;
    return TimeZone(std::string(identifier), zone, 0);
}

// The limit itself is accepted: 64800 seconds passes and 64801 does not.
std::optional<TimeZone> TimeZone::fixed(int secondsFromGMT) {
    if (std::abs(secondsFromGMT) > 18 * 3600) return std::nullopt;
    return TimeZone(fixedIdentifier(secondsFromGMT), nullptr, secondsFromGMT);
}

// Without a usable database this still gives a zone, one with a fixed offset of zero. Its
// identifier is then "GMT", so it does not compare equal to "Etc/UTC".
TimeZone TimeZone::utc() {
    if (auto zone = named("Etc/UTC")) return *zone;
    return TimeZone("GMT", nullptr, 0);
}

TimeZone TimeZone::current() {
    if (const char* variable = std::getenv("TZ"); variable != nullptr && variable[0] != '\0') {
        std::string_view name(variable);
        // POSIX allows a colon before the name, as in ":Europe/Berlin"; the database knows the
        // name only without it. A value that names no zone falls through to the system's setting.
        if (name.front() == ':') name.remove_prefix(1);
        if (auto zone = named(name)) return *zone;
    }
    try {
        const date::time_zone* zone = date::current_zone();
        if (zone != nullptr) return TimeZone(std::string(zone->name()), zone, 0);
    } catch (const std::exception& error) {
        Log::error(Log::format("Quillabode could not read the system's time zone; UTC is used: %@", {error.what()}));
    }
    return utc();
}

const std::vector<std::string>& TimeZone::knownIdentifiers() {
    // Built once, at the first call. If the database cannot be read then, the list stays empty for
    // the rest of the run.
    static const std::vector<std::string> identifiers = [] {
        std::vector<std::string> names;
        try {
            const auto& database = date::get_tzdb();
            for (const auto& zone : database.zones)
                if (isZoneName(zone.name())) names.emplace_back(zone.name());
        } catch (const std::exception& error) {
            Log::error(Log::format("Quillabode could not read the time zone database: %@", {error.what()}));
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }();
    return identifiers;
}

const std::vector<std::string>& TimeZone::locationIdentifiers() {
    static const std::vector<std::string> identifiers = [] {
        std::vector<std::string> names;
        std::ifstream table("/usr/share/zoneinfo/zone.tab");
        std::string line;
        while (std::getline(table, line)) {
            if (line.empty() || line.front() == '#') continue;
            // Country code, coordinates, zone name, comment.
            std::istringstream fields(line);
            std::string code, coordinates, zone;
            // A row counts only if it has all three fields and its zone can be located, so every
            // name offered here also works with named().
            if (std::getline(fields, code, '\t') && std::getline(fields, coordinates, '\t') &&
                std::getline(fields, zone, '\t') && locate(zone) != nullptr)
                names.push_back(zone);
        }
        // A missing table reads as no lines at all, which ends here too.
        if (names.empty()) return knownIdentifiers();
        if (locate("GMT") != nullptr) names.emplace_back("GMT");
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }();
    return identifiers;
}

int TimeZone::secondsFromGMT(Date at) const {
    if (zone_ == nullptr) return fixedOffset_;
    // An infinite or undefined instant has no database entry; zero keeps it out of toSys.
    if (!at.isFinite()) return 0;
    const auto info = zone_->get_info(toSys(at));
    // The offset already includes daylight saving: Berlin gives 3600 in winter and 7200 in summer.
    return static_cast<int>(info.offset.count());
}

std::string TimeZone::abbreviation(Date at) const {
    if (zone_ == nullptr) {
        if (fixedOffset_ == 0) return "GMT";
        const int magnitude = std::abs(fixedOffset_);
        // Unlike the identifier, the hours are not padded and whole hours show no minutes: 19800
        // gives "GMT+5:30" and -7200 gives "GMT-2". Odd seconds are dropped.
        std::string text = std::string("GMT") + (fixedOffset_ < 0 ? "-" : "+") + std::to_string(magnitude / 3600);
        if (magnitude / 60 % 60 != 0) {
            char minutes[8];
            std::snprintf(minutes, sizeof minutes, ":%02d", magnitude / 60 % 60);
            text += minutes;
        }
        return text;
    }
    if (!at.isFinite()) return "GMT";
    return zone_->get_info(toSys(at)).abbrev;
}

bool TimeZone::isDaylightSavingTime(Date at) const {
    if (zone_ == nullptr || !at.isFinite()) return false;
    return zone_->get_info(toSys(at)).save != std::chrono::minutes(0);
}

LocalDateTime TimeZone::localDateTime(Date at) const {
    const double local = at.unixSeconds() + secondsFromGMT(at);
    // Rounding down keeps the seconds of the day from going negative before 1970. One second
    // before the epoch in GMT is day -1 with 86399 seconds left, so 23:59:59 on 31 December 1969.
    const double wholeDays = std::floor(local / 86400.0);
    const double secondsOfDay = local - wholeDays * 86400.0;
    const auto days = static_cast<long long>(wholeDays);
    const CivilDate civil = civilFromDays(days);
    LocalDateTime result;
    result.year = civil.year;
    result.month = civil.month;
    result.day = civil.day;
    const auto whole = static_cast<unsigned>(std::floor(secondsOfDay));
    result.hour = whole / 3600;
    result.minute = whole / 60 % 60;
    // Only the seconds keep the fraction, so date() can restore the instant to better than a
    // second.
    result.second = secondsOfDay - result.hour * 3600.0 - result.minute * 60.0;
    // 1970-01-01 was a Thursday (5 in 1 = Sunday numbering).
    result.weekday = static_cast<unsigned>(((days % 7) + 7 + 4) % 7) + 1;
    return result;
}

Date TimeZone::date(long long year, unsigned month, unsigned day, unsigned hour, unsigned minute, double second) const {
    // Months and days out of range roll over as calendars do.
    long long y = year + (static_cast<long long>(month) - 1) / 12;
    // Month 13 of 2024 becomes January 2025. The day is added as a count from the first of the
    // month, so 31 April becomes 1 May.
    const unsigned m = (month - 1) % 12 + 1;
    const long long days = daysFromCivil(y, m, 1) + static_cast<long long>(day) - 1;
    const double localSeconds = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    if (zone_ == nullptr) return Date::fromUnix(localSeconds - fixedOffset_);
    // The database works in whole seconds, so the fraction is split off here and added back to the
    // result.
    const auto wholeLocal = static_cast<long long>(std::floor(localSeconds));
    const double fraction = localSeconds - static_cast<double>(wholeLocal);
    const date::local_seconds local{Seconds(wholeLocal)};
    const auto info = zone_->get_info(local);
    long long unix;
    switch (info.result) {
    case date::local_info::unique:
    // For a repeated time, the first entry is the offset before the change. In Berlin in autumn,
    // 02:30 is read with +2 hours and gives 00:30 UTC, the earlier of the two.
    case date::local_info::ambiguous: unix = wholeLocal - info.first.offset.count(); break;
    case date::local_info::nonexistent:
    default:
        // Skipped by a forward shift: read with the offset before the gap, which lands after it.
        unix = wholeLocal - info.first.offset.count();
        break;
    }
    return Date::fromUnix(static_cast<double>(unix) + fraction);
}

Date TimeZone::firstValidDate(long long year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                              double second) const {
    const Date plain = date(year, month, day, hour, minute, second);
    if (zone_ == nullptr) return plain;
    // The same roll-over as in date(), repeated because the lookup needs the local time and not
    // the instant. The two must stay in step, or the gap test would look at another day.
    long long y = year + (static_cast<long long>(month) - 1) / 12;
    const unsigned m = (month - 1) % 12 + 1;
    const long long days = daysFromCivil(y, m, 1) + static_cast<long long>(day) - 1;
    const double localSeconds = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    const date::local_seconds local{Seconds(static_cast<long long>(std::floor(localSeconds)))};
    const auto info = zone_->get_info(local);
    if (info.result != date::local_info::nonexistent) return plain;
    // The second entry begins at the change itself, so every time inside the gap gives the same
    // instant and any fraction is dropped.
    return Date::fromUnix(static_cast<double>(info.second.begin.time_since_epoch().count()));
}

Date TimeZone::startOfDay(Date at) const {
    const LocalDateTime local = localDateTime(at);
    // Where a forward shift starts at midnight, 00:00 does not exist and date() moves it to the
    // end of the gap, which is the day's first instant.
    return date(local.year, local.month, local.day);
}

Date TimeZone::addingDays(Date at, long long days) const {
    const LocalDateTime local = localDateTime(at);
    // Adds to the day number instead of adding 86400 seconds per day, because a day with a clock
    // change is shorter or longer. 30 January plus 2 gives 1 February, and negative counts go
    // back.
    const long long target = daysFromCivil(local.year, local.month, local.day) + days;
    const CivilDate civil = civilFromDays(target);
    return date(civil.year, civil.month, civil.day, local.hour, local.minute, local.second);
}

long long TimeZone::localDayNumber(Date at) const {
    const LocalDateTime local = localDateTime(at);
    return daysFromCivil(local.year, local.month, local.day);
}

// Counts midnights passed, not spans of 24 hours: 23:59 to 00:01 the next day is 1. The result is
// negative when the second day is earlier.
long long TimeZone::daysBetween(Date from, Date to) const { return localDayNumber(to) - localDayNumber(from); }

} // namespace quillabode
