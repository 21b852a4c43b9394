/*
 * Feeds day keys and locale names through verivuDayHeading and compares the short weekday, day and
 * month, whose order and punctuation follow the locale.
 */
#include "Ledger/VerivuDayHeading.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

TEST(VerivuDayHeading, WrittenAsTheLocaleWritesADay) {
    // Keys are read strictly: 2026-1-01 comes back unchanged because its month has one digit.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"2026-12-12", "en_US"}, "Sat, Dec 12"},
        {{"2026-12-12", "en_GB"}, "Sat, 12 Dec"},
        {{"2026-12-12", "de_DE"}, "Sa., 12. Dez."},
        {{"2024-02-29", "en_US"}, "Thu, Feb 29"},
        {{"1970-01-01", "en_GB"}, "Thu, 1 Jan"},
        // Not a day: the key as it is.
        {{"2026-02-30", "en_US"}, "2026-02-30"},
        {{"2026-13-01", "en_US"}, "2026-13-01"},
        {{"2026-1-01", "en_US"}, "2026-1-01"},
        {{"20261201xx", "en_US"}, "20261201xx"},
        {{"", "en_US"}, ""},
    };
    for (const auto& [input, heading] : cases)
        EXPECT_EQ(verivuDayHeading(input.first, input.second), heading) << input.first << " " << input.second;
}

} // namespace
