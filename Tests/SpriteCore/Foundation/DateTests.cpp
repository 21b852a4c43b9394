#include "Foundation/Date.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(Date, ReferenceDateAndUnixOffset) {
    EXPECT_EQ(Date::fromUnix(978307200).secondsSinceReferenceDate, 0);
    EXPECT_EQ(Date{600}.unixSeconds(), 978307800);
    EXPECT_EQ(Date{10} - Date{4}, 6);
    EXPECT_LT(Date{1}, Date{2});
}

TEST(Date, ParsesStrictISO8601) {
    struct Case {
        const char* text;
        std::optional<double> expected; // seconds since 2001
    };
    const Case cases[] = {
        {"2001-01-01T00:10:00Z", 600},
        {"2001-01-01T00:00:00.250Z", 0.25},
        {"2001-01-01T01:00:00+01:00", 0},
        {"2000-12-31T19:00:00-0500", 0},
        {"2024-02-29T12:00:00Z", 730900800},
        {"2023-02-29T12:00:00Z", std::nullopt},
        {"2001-13-01T00:00:00Z", std::nullopt},
        {"2001-01-01T24:00:00Z", std::nullopt},
        {"2001-01-01T00:00:00", std::nullopt},
        {"2001-01-01 00:00:00Z", std::nullopt},
        {"2001-01-01T00:00:00Zjunk", std::nullopt},
        {"2001-01-01T00:00:00.Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseISO8601(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_NEAR(parsed->secondsSinceReferenceDate, *c.expected, 1e-6);
        }
    }
}

TEST(Date, FormatsISO8601) {
    EXPECT_EQ(formatISO8601(Date{600}), "2001-01-01T00:10:00Z");
    EXPECT_EQ(formatISO8601(Date{-0.5}, true), "2000-12-31T23:59:59.500Z");
    EXPECT_EQ(formatISO8601(Date{730900800.999}, true), "2024-02-29T12:00:00.999Z");
    for (double seconds : {0.0, 123456789.0, -98765432.0})
        EXPECT_EQ(parseISO8601(formatISO8601(Date{seconds}))->secondsSinceReferenceDate, seconds);
}

TEST(Date, FormatsISO8601AtTheEdgesOfFourDigitYears) {
    const auto at = [](long long year, unsigned month, unsigned day, long long secondOfDay) {
        return Date::fromUnix(static_cast<double>(daysFromCivil(year, month, day) * 86400 + secondOfDay));
    };
    EXPECT_EQ(formatISO8601(at(0, 1, 1, 0)), "0000-01-01T00:00:00Z");
    EXPECT_EQ(formatISO8601(at(9999, 12, 31, 86399)), "9999-12-31T23:59:59Z");
    EXPECT_EQ(formatISO8601(at(9999, 12, 31, 86399) + 0.25, true), "9999-12-31T23:59:59.250Z");
    EXPECT_EQ(formatISO8601(at(10000, 1, 1, 3723)), "10000-01-01T01:02:03Z");
    // A fraction that rounds up to the next millisecond second carries into the next day and year.
    EXPECT_EQ(formatISO8601(*parseISO8601("9999-12-31T23:59:59,99992z"), true), "10000-01-01T00:00:00.000Z");
    EXPECT_EQ(formatISO8601(*parseISO8601("2024-02-28T23:59:59.9996Z"), true), "2024-02-29T00:00:00.000Z");
    EXPECT_EQ(formatISO8601(at(-1, 12, 31, 59)), "-001-12-31T00:00:59Z");
    EXPECT_EQ(formatISO8601(at(1999, 7, 4, 45296)), "1999-07-04T12:34:56Z");
}

TEST(Date, CivilDays) {
    EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(daysFromCivil(2001, 1, 1), 11323);
    EXPECT_EQ(civilFromDays(11323), (CivilDate{2001, 1, 1}));
    EXPECT_EQ(civilFromDays(-1), (CivilDate{1969, 12, 31}));
}
