#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// An instant, in seconds since 2001-01-01 00:00:00 UTC: the count our files store.
struct Date {
    double secondsSinceReferenceDate = 0;

    /// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
    static constexpr double unixOffset = 978307200.0;

    static constexpr Date fromUnix(double unixSeconds) { return Date{unixSeconds - unixOffset}; }
    constexpr double unixSeconds() const { return secondsSinceReferenceDate + unixOffset; }
    bool isFinite() const;

    constexpr Date operator+(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }
    constexpr Date operator-(double seconds) const { return Date{secondsSinceReferenceDate - seconds}; }
    constexpr double operator-(Date other) const { return secondsSinceReferenceDate - other.secondsSinceReferenceDate; }
    Date& operator+=(double seconds) {
        secondsSinceReferenceDate += seconds;
        return *this;
    }
    constexpr auto operator<=>(const Date&) const = default;
};

/// Strict ISO 8601: "YYYY-MM-DDTHH:MM:SS", optional fraction, then "Z" or "+HH:MM"/"-HH:MM".
std::optional<Date> parseISO8601(std::string_view text);

/// "YYYY-MM-DDTHH:MM:SSZ" in UTC; with fractional, three digits of milliseconds.
std::string formatISO8601(Date date, bool fractional = false);

/// Days since 1970-01-01 for a proleptic Gregorian civil date.
long long daysFromCivil(long long year, unsigned month, unsigned day);

struct CivilDate {
    long long year;
    unsigned month;
    unsigned day;
    auto operator<=>(const CivilDate&) const = default;
};
CivilDate civilFromDays(long long daysSinceUnixEpoch);

} // namespace quillabode
