/*
 * Converts between instants and ISO 8601 text through a count of days from 1970-01-01. Parsing
 * checks the fields, turns the date into days, then adds the time and takes off the zone offset.
 * Formatting splits the seconds into days and a rest, and civilFromDays undoes daysFromCivil.
 */
#include "Foundation/Date.hpp"

#include <cmath>
#include <cstdio>

namespace quillabode {

bool Date::isFinite() const { return std::isfinite(secondsSinceReferenceDate); }

// Counts 400-year eras of 146097 days, with years starting in March so that the leap day comes
// last. 1970-01-01 is year 369 of era 4, day 306, hence day 135080 of the era: 4 * 146097 + 135080
// - 719468 = 0.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so the shift by 399 rounds negative years down and keeps yoe
    // within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

CivilDate civilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Taking off the leap days passed so far leaves years of 365 days: day 135080 gives (135080 -
    // 92 + 3 - 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // Months 10 and 11 counted from March are January and February of the next civil year.
    return CivilDate{y + (m <= 2), m, d};
}

namespace {

bool digits(std::string_view text, size_t at, size_t count, int& out) {
    if (at + count > text.size()) return false;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

unsigned daysInMonth(int year, int month) {
    static const unsigned table[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return table[month - 1];
}

} // namespace

std::optional<Date> parseISO8601(std::string_view t) {
    int year, month, day, hour, minute, second;
    // The length is checked before any index: 19 characters up to the seconds and at least one for
    // the zone.
    if (!digits(t, 0, 4, year) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2, month) || t[7] != '-' ||
        !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') || !digits(t, 11, 2, hour) || t[13] != ':' ||
        !digits(t, 14, 2, minute) || t[16] != ':' || !digits(t, 17, 2, second))
        return std::nullopt;
    // The month is checked before daysInMonth uses it as a table index; a leap second, 60, is
    // refused.
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    size_t at = 19;
    double fraction = 0;
    if (at < t.size() && (t[at] == '.' || t[at] == ',')) {
        ++at;
        double scale = 0.1;
        const size_t start = at;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
            fraction += (t[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    int offset = 0;
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        const int sign = t[at] == '-' ? -1 : 1;
        int oh, om;
        if (!digits(t, at + 1, 2, oh)) return std::nullopt;
        size_t next = at + 3;
        if (next < t.size() && t[next] == ':') ++next;
        if (!digits(t, next, 2, om) || oh > 23 || om > 59) return std::nullopt;
        // Zones ahead of UTC are positive and get subtracted below: 12:00+02:00 is 10:00 UTC.
        offset = sign * (oh * 3600 + om * 60);
        at = next + 2;
    } else {
        return std::nullopt;
    }
    if (at != t.size()) return std::nullopt;
    const long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const double unix = static_cast<double>(days) * 86400.0 + hour * 3600 + minute * 60 + second + fraction - offset;
    return Date::fromUnix(unix);
}

std::string formatISO8601(Date date, bool fractional) {
    const double unix = date.unixSeconds();
    // Floor keeps the remainder non-negative before 1970 too: -0.25 splits into -1 and 750 ms.
    double whole = std::floor(unix);
    int millis = static_cast<int>(std::lround((unix - whole) * 1000.0));
    // A remainder of 0.9996 rounds to 1000, too wide for three digits, so it carries into the
    // seconds, even when no fraction is printed.
    if (millis == 1000) {
        whole += 1;
        millis = 0;
    }
    const long long total = static_cast<long long>(whole);
    long long days = total / 86400;
    long long rest = total % 86400;
    // The remainder of a negative total is negative: -1 becomes day -1 and 86399, or 1969-12-31
    // 23:59:59.
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    const CivilDate civil = civilFromDays(days);
    if (civil.year >= 0 && civil.year <= 9999) {
        // Digits by hand: files with thousands of dates write them on every save, and snprintf is slow.
        std::string text = fractional ? "0000-00-00T00:00:00.000Z" : "0000-00-00T00:00:00Z";
        const auto put = [&text](std::size_t at, long long value, int width) {
            for (int i = width - 1; i >= 0; --i, value /= 10)
                text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        };
        put(0, civil.year, 4);
        put(5, civil.month, 2);
        put(8, civil.day, 2);
        put(11, rest / 3600, 2);
        put(14, rest / 60 % 60, 2);
        put(17, rest % 60, 2);
        if (fractional) put(20, millis, 3);
        return text;
    }
    // Years outside 0 to 9999 do not fit the four-digit template, and parseISO8601 refuses the
    // text they give.
    char buffer[64];
    if (fractional) {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03dZ", civil.year, civil.month,
                      civil.day, rest / 3600, rest / 60 % 60, rest % 60, millis);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", civil.year, civil.month,
                      civil.day, rest / 3600, rest / 60 % 60, rest % 60);
    }
    return buffer;
}

} // namespace quillabode
