#pragma once

#include "Foundation/Date.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace date {
class time_zone;
}

namespace quillabode {

/// Wall-clock fields of an instant in a zone.
struct LocalDateTime {
    long long year = 2001;
    unsigned month = 1;
    unsigned day = 1;
    unsigned hour = 0;
    unsigned minute = 0;
    double second = 0;
    /// 1 = Sunday ... 7 = Saturday.
    unsigned weekday = 1;
    bool operator==(const LocalDateTime&) const = default;
};

/// A time zone: a zone of the system's time-zone database, or a fixed offset from GMT.
/// Zone names are looked up in the loaded database only, never opened as paths.
class TimeZone {
public:
    /// A zone of the database by its identifier ("Europe/Berlin"); nullopt when unknown.
    static std::optional<TimeZone> named(std::string_view identifier);
    /// A fixed offset in seconds east of GMT (±18 hours at most); identifier "GMT+0530" style.
    static std::optional<TimeZone> fixed(int secondsFromGMT);
    static TimeZone utc();
    /// The user's zone: $TZ when it names a known zone, else the system's, else UTC.
    static TimeZone current();
    /// Every identifier the database knows, sorted.
    static const std::vector<std::string>& knownIdentifiers();
    /// The zones a person picks a place from: every zone of the database's location table (zone.tab),
    /// plus "GMT"; sorted. Without a location table, every known identifier.
    static const std::vector<std::string>& locationIdentifiers();

    const std::string& identifier() const { return identifier_; }
    bool isFixed() const { return zone_ == nullptr; }

    /// Seconds east of GMT at the instant.
    int secondsFromGMT(Date at) const;
    /// The zone's abbreviation at the instant ("CET", "GMT+5:30" for fixed offsets without one).
    std::string abbreviation(Date at) const;
    /// Whether daylight saving time is in effect at the instant.
    bool isDaylightSavingTime(Date at) const;

    LocalDateTime localDateTime(Date at) const;
    /// The instant of wall-clock fields in this zone. A time skipped by a forward shift moves forward
    /// by the shift; a repeated time takes the earlier instant.
    Date date(long long year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
              double second = 0) const;
    /// As `date`, except that a time skipped by a forward shift gives the first instant after the gap
    /// (02:30 on a night that jumps from 02:00 to 03:00 gives 03:00), as a calendar sets a wall time.
    Date firstValidDate(long long year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                        double second = 0) const;
    /// Midnight (or the first instant) of the local day that contains the instant.
    Date startOfDay(Date at) const;
    /// The same wall-clock time `days` calendar days later (or earlier), across any daylight-saving change.
    Date addingDays(Date at, long long days) const;
    /// Calendar days from the day of `from` to the day of `to`, in this zone.
    long long daysBetween(Date from, Date to) const;
    /// Days since 1970-01-01 of the local calendar day containing the instant.
    long long localDayNumber(Date at) const;

    bool operator==(const TimeZone& other) const { return identifier_ == other.identifier_; }

private:
    TimeZone(std::string identifier, const date::time_zone* zone, int fixedOffset)
        : identifier_(std::move(identifier)), zone_(zone), fixedOffset_(fixedOffset) {}

    std::string identifier_;
    const date::time_zone* zone_ = nullptr;
    int fixedOffset_ = 0;
};

} // namespace quillabode
