#include "Foundation/DateTimeText.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillabode;

TEST(DateTimeText, MediumDateAndShortTimeInTheZonesWallTime) {
    const auto newYork = *TimeZone::named("America/New_York");
    const Date winter = Date::fromUnix(1709906400); // 2024-03-08 14:00 UTC
    const Date summer = Date::fromUnix(1710162000); // 2024-03-11 13:00 UTC
    EXPECT_EQ(DateTimeText::mediumDateShortTime(winter, newYork, "en_US"), "Mar 8, 2024, 9:00\u202fAM");
    EXPECT_EQ(DateTimeText::mediumDateShortTime(summer, newYork, "en_US"), "Mar 11, 2024, 9:00\u202fAM");
    EXPECT_EQ(DateTimeText::mediumDateShortTime(summer, newYork, "de_DE"), "11.03.2024, 09:00");
    EXPECT_EQ(DateTimeText::mediumDateShortTime(Date{NAN}, newYork, "en_US"), "");
}
