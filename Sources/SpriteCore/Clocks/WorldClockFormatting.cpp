/*
 * Writes an offset in seconds as signed hours and minutes, and counts the calendar days between a
 * city and home at one instant.
 */
#include "Clocks/WorldClockFormatting.hpp"

#include <cstdio>

namespace quillabode::WorldClockFormatting {

// Hours are not padded and zero has no sign: 19800 gives "+5:30", 0 gives "0:00".
std::string difference(std::int64_t seconds) {
    // The magnitude as unsigned, so the most negative value has one too.
    const std::uint64_t magnitude =
        seconds < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    char buffer[48];
    int length = std::snprintf(buffer, sizeof buffer, "%s%llu:%02llu",
                               seconds > 0   ? "+"
                               : seconds < 0 ? "-"
                                             : "",
                               static_cast<unsigned long long>(magnitude / 3600),
                               static_cast<unsigned long long>(magnitude % 3600 / 60));
    // Seconds appear only when they are not zero: -4521 gives "-1:15:21".
    if (magnitude % 60 != 0)
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ":%02llu",
                                static_cast<unsigned long long>(magnitude % 60));
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::int64_t dayDifference(Date at, const TimeZone& cityTimeZone, const TimeZone& homeTimeZone) {
    if (!at.isFinite()) return 0;
    const LocalDateTime home = homeTimeZone.localDateTime(at);
    const LocalDateTime city = cityTimeZone.localDateTime(at);
    // Subtracting day counts rather than days of the month holds across month and year ends: 1
    // January against 31 December gives 1.
    return static_cast<std::int64_t>(daysFromCivil(city.year, city.month, city.day) -
                                     daysFromCivil(home.year, home.month, home.day));
}

} // namespace quillabode::WorldClockFormatting
