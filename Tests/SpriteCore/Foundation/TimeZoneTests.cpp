/*
 * Checks time zones looked up by name or given as a fixed offset, and the calendar arithmetic done
 * with them. Expected instants are written in UTC or as Unix seconds, so they do not depend on the
 * zone of the machine. The cases centre on days when clocks change, where a wall time can be
 * missing or occur twice.
 */
#include "Foundation/TimeZone.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillabode;

TEST(TimeZone, NamedZonesComeFromTheDatabaseOnly) {
    EXPECT_TRUE(TimeZone::named("Europe/Berlin"));
    EXPECT_TRUE(TimeZone::named("America/Ciudad_Juarez"));
    EXPECT_FALSE(TimeZone::named("../../etc/passwd"));
    EXPECT_FALSE(TimeZone::named("Nowhere/City"));
    EXPECT_FALSE(TimeZone::named(""));
    const auto& known = TimeZone::knownIdentifiers();
    // binary_search needs sorted input, so this also relies on the identifiers being kept in
    // order.
    EXPECT_TRUE(std::binary_search(known.begin(), known.end(), "Asia/Kolkata"));
    // The folder's link to the system setting is no zone name.
    EXPECT_FALSE(TimeZone::named("localtime"));
    EXPECT_FALSE(std::binary_search(known.begin(), known.end(), "localtime"));
}

TEST(TimeZone, LocationIdentifiersAreThePlacesOfTheDatabase) {
    const auto& places = TimeZone::locationIdentifiers();
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
    for (const char* present : {"Europe/Kyiv", "Asia/Kolkata", "America/Ciudad_Juarez", "GMT"})
        EXPECT_TRUE(std::binary_search(places.begin(), places.end(), present)) << present;
    // Old names, country aliases and POSIX-style zones are no places.
    for (const char* absent : {"Europe/Kiev", "Asia/Calcutta", "US/Eastern", "EST5EDT", "Etc/GMT+5", "localtime"})
        EXPECT_FALSE(std::binary_search(places.begin(), places.end(), absent)) << absent;
    // The places must be a subset of what named accepts, so that each one offered can be used.
    for (const auto& identifier : places)
        EXPECT_TRUE(TimeZone::named(identifier)) << identifier;
}

TEST(TimeZone, OffsetsAndDaylightSaving) {
    const auto berlin = *TimeZone::named("Europe/Berlin");
    const Date winter = *parseISO8601("2024-01-15T12:00:00Z");
    const Date summer = *parseISO8601("2024-07-15T12:00:00Z");
    EXPECT_EQ(berlin.secondsFromGMT(winter), 3600);
    EXPECT_EQ(berlin.secondsFromGMT(summer), 7200);
    EXPECT_TRUE(berlin.isDaylightSavingTime(summer));
    EXPECT_EQ(berlin.abbreviation(winter), "CET");

    // 19800 seconds are 5 hours and 30 minutes. The identifier pads the hour to two digits, the
    // abbreviation does not.
    const auto india = *TimeZone::fixed(19800);
    EXPECT_EQ(india.identifier(), "GMT+0530");
    EXPECT_EQ(india.abbreviation(winter), "GMT+5:30");
    EXPECT_EQ(TimeZone::fixed(-3600)->identifier(), "GMT-0100");
    // An offset of 19 hours is out of range and gives no zone.
    EXPECT_FALSE(TimeZone::fixed(19 * 3600));
}

TEST(TimeZone, CalendarDaysAcrossDaylightSavingChanges) {
    const auto berlin = *TimeZone::named("Europe/Berlin");
    // 2024-03-31 is 23 hours long in Berlin.
    const Date noonBefore = berlin.date(2024, 3, 30, 12);
    const Date noonAfter = berlin.addingDays(noonBefore, 1);
    // Noon to noon is 23 hours because the clocks skip one, yet it counts as a whole calendar day
    // below; dividing the seconds by 86400 would give 0.
    EXPECT_EQ(noonAfter - noonBefore, 23 * 3600);
    EXPECT_EQ(berlin.localDateTime(noonAfter).hour, 12u);
    EXPECT_EQ(berlin.daysBetween(noonBefore, noonAfter), 1);
    EXPECT_EQ(berlin.startOfDay(noonAfter), *parseISO8601("2024-03-30T23:00:00Z"));
    // A skipped wall time moves forward by the shift; a repeated one takes the earlier instant.
    EXPECT_EQ(berlin.date(2024, 3, 31, 2, 30), *parseISO8601("2024-03-31T01:30:00Z"));
    // 02:30 comes first in summer time, two hours ahead of UTC, hence 00:30Z; an hour later it
    // comes again at 01:30Z.
    EXPECT_EQ(berlin.date(2024, 10, 27, 2, 30), *parseISO8601("2024-10-27T00:30:00Z"));
}

TEST(TimeZone, LocalFields) {
    const auto tokyo = *TimeZone::named("Asia/Tokyo");
    // Tokyo is nine hours ahead, so 20:30:15 becomes 05:30:15 on the next day, which here also
    // changes the month and the year.
    const LocalDateTime local = tokyo.localDateTime(*parseISO8601("2024-12-31T20:30:15Z"));
    EXPECT_EQ(local.year, 2025);
    EXPECT_EQ(local.month, 1u);
    EXPECT_EQ(local.day, 1u);
    EXPECT_EQ(local.hour, 5u);
    EXPECT_EQ(local.minute, 30u);
    EXPECT_DOUBLE_EQ(local.second, 15);
    // Days count from Sunday as 1.
    EXPECT_EQ(local.weekday, 4u); // Wednesday
}

TEST(TimeZone, CurrentFollowsTZ) {
    const char* old = std::getenv("TZ");
    // Copied before setenv, which may invalidate the text getenv pointed to. Later the old pointer
    // only tells whether TZ was set, since an unset TZ must be removed again, not set to empty.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "America/Denver", 1);
    EXPECT_EQ(TimeZone::current().identifier(), "America/Denver");
    ::setenv("TZ", ":Asia/Tokyo", 1);
    // The leading colon that POSIX allows in TZ is not part of the identifier.
    EXPECT_EQ(TimeZone::current().identifier(), "Asia/Tokyo");
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
}

TEST(TimeZone, FirstValidDateSetsAWallTimeAsACalendarDoes) {
    const auto newYork = *TimeZone::named("America/New_York");
    struct Case {
        unsigned month, day, hour, minute;
        double unix;
    };
    const Case cases[] = {
        {3, 10, 2, 30, 1710054000}, // skipped: the first instant after the gap, 03:00 EDT
        {3, 10, 2, 0, 1710054000},  {3, 10, 3, 0, 1710054000},
        {3, 10, 1, 59, 1710053940}, {11, 3, 1, 30, 1730611800}, // repeated: the first, 01:30 EDT
        {6, 1, 9, 0, 1717246800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.month << "-" << c.day << " " << c.hour << ":" << c.minute);
        EXPECT_EQ(newYork.firstValidDate(2024, c.month, c.day, c.hour, c.minute).unixSeconds(), c.unix);
    }
    // date() adds the skipped hour to 02:30 and gives 03:30 EDT, 1800 seconds later than the 03:00
    // that firstValidDate gives for the same wall time.
    EXPECT_EQ(newYork.date(2024, 3, 10, 2, 30).unixSeconds(), 1710055800) << "date() still moves by the shift";
    const auto fixed = *TimeZone::fixed(3600);
    // A fixed offset has no gap, so 02:30 stays 02:30, which is 01:30 in UTC.
    EXPECT_EQ(fixed.firstValidDate(2024, 3, 10, 2, 30).unixSeconds(), 1710034200);
}
