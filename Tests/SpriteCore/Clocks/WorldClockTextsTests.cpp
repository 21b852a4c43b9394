/*
 * Checks the texts and times that the world clock shows: formatted hours and days, rows relative
 * to the home, the minutes of a local day and the moment of the next minute. Most formatter and
 * row tests share the moment eightPM, seen from zones where it falls on different days.
 * WorldClockTravel and WorldClockTiming are tested with plain numbers, including days on which the
 * clocks change. Dates that are not finite must give a fixed, harmless result throughout.
 */
#include "Clocks/WorldClockFormatter.hpp"
#include "Clocks/WorldClockFormatting.hpp"
#include "Clocks/WorldClockPresentation.hpp"
#include "Clocks/WorldClockTiming.hpp"
#include "Clocks/WorldClockTravel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillabode;

namespace {

TimeZone namedZone(const char* name) {
    auto named = TimeZone::named(name);
    EXPECT_TRUE(named) << name;
    return named ? *named : TimeZone::utc();
}

// At this moment it is 21:00 on Monday in Berlin, noon on Monday in Los Angeles and already 5:00
// on Tuesday in Tokyo.
const Date eightPM = TimeZone::utc().date(2026, 3, 2, 20, 0);

} // namespace

TEST(WorldClockFormatter, EnglishTimesCarryANarrowSpaceAndGermanTimesAre24Hour) {
    WorldClockFormatter english("en_US");
    WorldClockFormatter german("de_DE");
    const TimeZone berlin = namedZone("Europe/Berlin");
    EXPECT_EQ(english.time(eightPM, berlin), "9:00\u202FPM");
    EXPECT_EQ(german.time(eightPM, berlin), "21:00");
    // Kathmandu is at +5:45, so 20:00 UTC becomes 1:45 the next day. A formatter that worked in
    // whole hours would fail here.
    EXPECT_EQ(english.time(eightPM, namedZone("Asia/Kathmandu")), "1:45\u202FAM");
    EXPECT_EQ(english.day(eightPM, namedZone("Asia/Tokyo")), "Tue, Mar 3");
    EXPECT_EQ(WorldClockFormatter("en_GB").day(eightPM, namedZone("Asia/Tokyo")), "Tue, 3 Mar");
    EXPECT_EQ(english.time(Date{NAN}, berlin), "");
}

TEST(WorldClockFormatter, ReadsTheLocaleFromTheEnvironment) {
    const char* saved = std::getenv("LC_ALL");
    // The text is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(WorldClockFormatter::systemLocale(), "de_DE");
    setenv("LC_ALL", "C", 1);
    // The C locale names no language or region, so American English stands in for it.
    EXPECT_EQ(WorldClockFormatter::systemLocale(), "en_US");
    // A variable that was unset must be unset again, since an empty value is not the same thing
    // for other tests in this process.
    if (saved)
        setenv("LC_ALL", previous.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(WorldClockPresentation, DayDifferenceAndOffsetFromHome) {
    WorldClockFormatter formatter("en_US");
    const TimeZone tokyo = namedZone("Asia/Tokyo");
    const TimeZone angeles = namedZone("America/Los_Angeles");
    const auto behind =
        WorldClockPresentation::row(WorldClockCity("America/Los_Angeles"), eightPM, tokyo, formatter, false, false);
    EXPECT_EQ(behind.dayDifference, -1);
    EXPECT_EQ(behind.dayLabel, "Mon, Mar 2");
    // Los Angeles is at -8 in early March and Tokyo at +9, which makes -17 hours. The sign is the
    // city's offset minus the home's.
    EXPECT_EQ(behind.differenceSeconds, -17 * 3600);
    EXPECT_EQ(behind.difference, "-17:00");
    EXPECT_EQ(behind.time, "12:00\u202FPM");
    const auto ahead =
        WorldClockPresentation::row(WorldClockCity("Asia/Tokyo"), eightPM, angeles, formatter, false, true);
    EXPECT_EQ(ahead.dayDifference, 1);
    EXPECT_EQ(ahead.dayLabel, "Tue, Mar 3");
    EXPECT_TRUE(ahead.isPinned);

    const auto same = WorldClockPresentation::row(WorldClockCity("Asia/Seoul"), eightPM, tokyo, formatter, true, false);
    EXPECT_EQ(same.dayDifference, 0);
    EXPECT_EQ(same.difference, "0:00");
    EXPECT_EQ(same.dayLabel, "");
    EXPECT_TRUE(same.isHome);
    // The row was asked for with its pin argument false, yet it reads as pinned, because the home
    // counts as pinned.
    EXPECT_TRUE(same.isPinned);
    EXPECT_EQ(WorldClockFormatting::dayDifference(Date{NAN}, tokyo, angeles), 0);
}

TEST(WorldClockPresentation, RowsComeHomeFirstThenPinsThenTheRest) {
    WorldClockFormatter formatter("en_US");
    const TimeZone utc = TimeZone::utc();
    const WorldClockState state(std::string("Asia/Tokyo"), {"Europe/Zurich", "Europe/Paris", "Asia/Seoul"},
                                {"Europe/Paris"}, utc);
    const auto rows = WorldClockPresentation::rows(state, eightPM, utc, formatter);
    // Three cities give four rows: the chosen home gets its own row although it is not in the city
    // list.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].city, "Tokyo");
    EXPECT_TRUE(rows[0].isHome);
    EXPECT_EQ(rows[0].difference, "0:00");
    EXPECT_EQ(rows[1].city, "Paris");
    EXPECT_TRUE(rows[1].isPinned);
    EXPECT_FALSE(rows[1].isHome);
    EXPECT_EQ(rows[1].dayLabel, "Mon, Mar 2");
    EXPECT_EQ(rows[2].city, "Seoul");
    EXPECT_FALSE(rows[2].isPinned);
    EXPECT_EQ(rows[3].city, "Zurich");
}

// maximumMinute is the day's length in minutes less one. A plain day has 1440, New York has 1380
// in spring and 1500 in autumn, and Lord Howe shifts by half an hour, giving 1410 and 1470.
TEST(WorldClockTravel, DaysOfEveryLength) {
    struct Case {
        const char* zone;
        unsigned month;
        unsigned day;
        std::int64_t maximumMinute;
    };
    const Case cases[] = {
        {"America/New_York", 3, 9, 1439},     {"America/New_York", 3, 8, 1379},    {"America/New_York", 11, 1, 1499},
        {"Australia/Lord_Howe", 10, 4, 1409}, {"Australia/Lord_Howe", 4, 5, 1469}, {"Asia/Tokyo", 6, 1, 1439},
    };
    for (const auto& c : cases) {
        const TimeZone home = namedZone(c.zone);
        const WorldClockTravel travel(home.date(2026, c.month, c.day, 15), home);
        EXPECT_EQ(travel.maximumMinute, c.maximumMinute) << c.zone << " " << c.month << "/" << c.day;
        EXPECT_EQ(travel.start, home.date(2026, c.month, c.day));
    }
}

TEST(WorldClockTravel, MinutesAndMomentsStayInsideTheDay) {
    const TimeZone york = namedZone("America/New_York");
    WorldClockFormatter formatter("en_US");
    const WorldClockTravel travel(york.date(2026, 6, 1, 9), york);
    const Date start = travel.start;
    EXPECT_EQ(travel.date(-5), start);
    EXPECT_EQ(travel.date(2000), start + 1439 * 60);
    // Fractions of a minute are rounded, so 10.5 becomes 11, while minute() below rounds down: 90
    // seconds after the start is still minute 1.
    EXPECT_EQ(travel.date(10.5), start + 11 * 60);
    EXPECT_EQ(travel.date(std::nan("")), start);
    EXPECT_EQ(travel.date(1e300), start + 1439 * 60);
    EXPECT_EQ(travel.date(-std::numeric_limits<double>::infinity()), start);
    EXPECT_EQ(travel.minute(start + 90), 1);
    EXPECT_EQ(travel.minute(start - 30), 0);
    EXPECT_EQ(travel.minute(travel.end + 600), 1439);
    EXPECT_EQ(travel.minute(Date{NAN}), 0);
    EXPECT_EQ(travel.label(13 * 60 + 30, formatter), "1:30\u202FPM");

    // On the day the clocks go forward, minute 180 is 4:00 local time, not 3:00.
    const WorldClockTravel spring(york.date(2026, 3, 8, 12), york);
    // Minutes count elapsed time from midnight. The clock jumps from 2:00 to 3:00 after 120 of
    // them, so 60 more lead to 4:00.
    EXPECT_EQ(spring.label(180, formatter), "4:00\u202FAM");
}

TEST(WorldClockTiming, NextMinuteIsTheFollowingWholeMinute) {
    const Date noon = TimeZone::utc().date(2026, 5, 1, 12);
    // A moment on a whole minute moves on to the next one. Returning noon itself would let a timer
    // fire again at once.
    EXPECT_EQ(WorldClockTiming::nextMinute(noon), noon + 60);
    EXPECT_EQ(WorldClockTiming::nextMinute(noon + 59.9), noon + 60);
    EXPECT_EQ(WorldClockTiming::nextMinute(noon - 0.001), noon);
    // Before 1970 the minute is floored, not truncated towards zero.
    EXPECT_EQ(WorldClockTiming::nextMinute(Date::fromUnix(-30)), Date::fromUnix(0));
    EXPECT_EQ(WorldClockTiming::nextMinute(Date::fromUnix(-60)), Date::fromUnix(0));
    // Values that are not finite are answered as if the moment were 1970's first second, so the
    // caller still gets a usable date.
    EXPECT_EQ(WorldClockTiming::nextMinute(Date{NAN}), Date::fromUnix(60));
    EXPECT_EQ(WorldClockTiming::nextMinute(Date{std::numeric_limits<double>::infinity()}), Date::fromUnix(60));
}
