/*
 * Checks the path from a saved identifier to a displayed clock: splitting it into name and region,
 * finding its time zone, mapping old zone names to current ones and listing the zone cities. An
 * identifier is either a bare zone or zone|name|region, and many cases come in both forms.
 * Constructing a WorldClockCity accepts any of the texts tried here, while WorldClockCatalog::city
 * and canonicalIdentifier return nothing for unusable ones. Offset formatting is tested alongside.
 */
#include "Clocks/WorldClockCatalog.hpp"
#include "Clocks/WorldClockCity.hpp"
#include "Clocks/WorldClockFormatting.hpp"
#include "Foundation/UnicodeText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>

using namespace quillabode;

TEST(WorldClockCity, NamesEitherIdentifierForm) {
    struct Case {
        const char* identifier;
        const char* name;
        const char* region;
    };
    // For a bare zone the last path part becomes the name, with underscores as spaces, and the
    // parts before it form the region, joined by " / ". Etc zones count hours west of Greenwich as
    // positive, so Etc/GMT-3 is shown as UTC+3:00.
    const Case cases[] = {
        {"Asia/Kolkata|Mumbai|Maharashtra, India", "Mumbai", "Maharashtra, India"},
        {"Asia/Hong_Kong|Hong Kong|", "Hong Kong", "Asia"},
        {"Europe/Paris", "Paris", "Europe"},
        {"America/Argentina/Buenos_Aires", "Buenos Aires", "America / Argentina"},
        {"Asia/Ho_Chi_Minh", "Ho Chi Minh City", "Asia"},
        {"Asia/Calcutta", "Kolkata", "Asia"},
        {"Asia/Saigon", "Ho Chi Minh City", "Asia"},
        {"Etc/UTC", "UTC", "Etc"},
        {"GMT", "UTC", ""},
        {"Etc/GMT", "UTC", "Etc"},
        {"Etc/GMT-3", "UTC+3:00", "Etc"},
        {"Etc/GMT+5", "UTC-5:00", "Etc"},
        {"Etc/GMT+0", "UTC", "Etc"},
        {"GMT0", "UTC", ""},
        // Unknown GMT-like zones get no offset.
        {"Etc/GMT+99", "UTC", "Etc"},
        {"Foo/Bar", "Bar", "Foo"},
        {"America/North_Dakota/New_Salem", "New Salem", "America / North Dakota"},
        {"//Europe//Paris/", "Paris", "Europe"},
        // A zone followed by two bars names nothing; it must still be a value.
        {"Asia/Tokyo||", "", "Asia"},
    };
    for (const Case& c : cases) {
        const WorldClockCity city(c.identifier);
        EXPECT_EQ(city.name, c.name) << c.identifier;
        EXPECT_EQ(city.region, c.region) << c.identifier;
        // The identifier stays exactly as given even where the name is modernised: "Asia/Calcutta"
        // displays Kolkata but is not rewritten.
        EXPECT_EQ(city.identifier, c.identifier);
        EXPECT_EQ(city.id(), c.identifier);
    }
}

TEST(WorldClockCity, TimeZoneComesFromTheZonePartOrIsUTC) {
    const WorldClockCity mumbai("Asia/Kolkata|Mumbai|Maharashtra, India");
    EXPECT_EQ(mumbai.zoneIdentifier(), "Asia/Kolkata");
    EXPECT_EQ(mumbai.timeZone().identifier(), "Asia/Kolkata");
    // 19800 seconds is 5 × 3600 + 30 × 60, India's offset of 5:30.
    EXPECT_EQ(mumbai.timeZone().secondsFromGMT(Date{0}), 19800);
    EXPECT_EQ(WorldClockCity("Europe/Paris").zoneIdentifier(), "Europe/Paris");

    const WorldClockCity nowhere("Foo/Bar");
    // An unknown zone does not fail; it gives a fixed zone with offset 0, so a clock can still be
    // drawn.
    EXPECT_TRUE(nowhere.timeZone().isFixed());
    EXPECT_EQ(nowhere.timeZone().secondsFromGMT(Date{0}), 0);
    EXPECT_EQ(WorldClockCity("Mars/Base|Dome|Tharsis").timeZone().secondsFromGMT(Date{0}), 0);
}

TEST(WorldClockCity, EqualityAndHashUseAllThreeFields) {
    const WorldClockCity a("Asia/Shanghai|Jinzhou|Liaoning, China");
    const WorldClockCity b("Asia/Shanghai|Jinzhou|Liaoning, China");
    WorldClockCity renamed = a;
    renamed.name = "Jinzhou City";
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<WorldClockCity>{}(a), std::hash<WorldClockCity>{}(b));
    EXPECT_NE(a, renamed);
    // Hashes of unequal values may collide in general; this pair differs only in its name, so it
    // shows that the name takes part in the hash.
    EXPECT_NE(std::hash<WorldClockCity>{}(a), std::hash<WorldClockCity>{}(renamed));
}

TEST(WorldClockFormatting, DifferenceTexts) {
    // Hours are not padded and have no upper limit, minutes take two digits, and seconds appear
    // only when they are not zero: 296 = 4 × 60 + 56 gives +0:04:56. Zero has no sign. The minimum
    // has no positive counterpart in 64 bits, so its magnitude ends in :08 where the maximum ends
    // in :07.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0:00"},
        {-19800, "-5:30"},
        {45, "+0:00:45"},
        {19800, "+5:30"},
        {-12600, "-3:30"},
        {3600, "+1:00"},
        {50400, "+14:00"},
        {296, "+0:04:56"},
        {-45, "-0:00:45"},
        {20700, "+5:45"},
        {360000, "+100:00"},
        {std::numeric_limits<std::int64_t>::min(), "-2562047788015215:30:08"},
        {std::numeric_limits<std::int64_t>::max(), "+2562047788015215:30:07"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(WorldClockFormatting::difference(seconds), text) << seconds;
}

TEST(WorldClockCatalog, CanonicalIdentifiers) {
    // Surrounding white space is trimmed first. A bare zone may then be mapped to its current
    // name, while a city identifier needs exactly three pieces, a known zone and a name that is
    // not empty; its region may be empty. Matching is case-sensitive, and nullopt marks text that
    // cannot be used.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  Asia/Calcutta \n", "Asia/Kolkata"},
        {"UCT", "Etc/UTC"},
        {"GMT", "Etc/UTC"},
        {"Zulu", "Etc/UTC"},
        {"Etc/GMT", "Etc/UTC"},
        {"Asia/Saigon", "Asia/Ho_Chi_Minh"},
        {"Europe/Paris", "Europe/Paris"},
        // Only the alias table maps names; other links the system knows stay as written.
        {"US/Eastern", "US/Eastern"},
        {"Etc/GMT-3", "Etc/GMT-3"},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"Mars/Base", std::nullopt},
        {"europe/paris", std::nullopt},
        {"../../etc/passwd", std::nullopt},
        {"localtime", std::nullopt},
        {"Asia/Tokyo|Tokyo", std::nullopt},
        {"Asia/Tokyo||Japan", std::nullopt},
        {"Mars/Base|Dome|Tharsis", std::nullopt},
        {"Asia/Tokyo|Tokyo|Japan|Extra", std::nullopt},
        {"Asia/Kolkata|Mumbai|Maharashtra, India", "Asia/Kolkata|Mumbai|Maharashtra, India"},
        {" Asia/Hong_Kong|Hong Kong| ", "Asia/Hong_Kong|Hong Kong|"},
        // The zone piece of a city identifier is not aliased; tzdata still knows the old name.
        {"Asia/Calcutta|Kolkata|India", "Asia/Calcutta|Kolkata|India"},
        {"GMT|Somewhere|", "GMT|Somewhere|"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(WorldClockCatalog::canonicalIdentifier(text), expected) << text;
}

TEST(WorldClockCatalog, CityFromSavedIdentifier) {
    EXPECT_EQ(WorldClockCatalog::city("Foo/Bar"), std::nullopt);
    EXPECT_EQ(WorldClockCatalog::city(""), std::nullopt);
    // Trimming and mapping come before the city is built, so the region is "Etc"; constructing
    // WorldClockCity from "GMT" directly leaves it empty.
    const auto utc = WorldClockCatalog::city(" GMT ");
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->identifier, "Etc/UTC");
    EXPECT_EQ(utc->name, "UTC");
    EXPECT_EQ(utc->region, "Etc");
    EXPECT_EQ(WorldClockCatalog::city("Asia/Hong_Kong|Hong Kong|"), WorldClockCity("Asia/Hong_Kong|Hong Kong|"));
}

TEST(WorldClockCatalog, TimeZoneCitiesAreCanonicalUniqueAndInNameOrder) {
    const auto& cities = WorldClockCatalog::cities();
    // A lower bound, because the exact number of zones varies with the installed time zone data.
    ASSERT_GT(cities.size(), 300u);
    const auto count = [&](const std::string& identifier) {
        return std::count_if(cities.begin(), cities.end(),
                             [&](const WorldClockCity& city) { return city.identifier == identifier; });
    };
    // Several old names map to each of these zones, yet each may be listed only once.
    EXPECT_EQ(count("Etc/UTC"), 1);
    EXPECT_EQ(count("Asia/Kolkata"), 1);
    // "US/Eastern" is accepted by canonicalIdentifier as written, but the list still leaves it
    // out.
    for (const char* absent : {"Asia/Calcutta", "GMT", "UTC", "Europe/Kiev", "localtime", "US/Eastern"})
        EXPECT_EQ(count(absent), 0) << absent;
    for (const WorldClockCity& city : cities) {
        // Each listed identifier is already canonical, and building a city from it again gives the
        // same name and region, so a saved choice can be restored exactly.
        EXPECT_EQ(WorldClockCatalog::canonicalIdentifier(city.identifier), city.identifier);
        EXPECT_EQ(city, WorldClockCity(city.identifier));
    }
    const auto utc =
        std::find_if(cities.begin(), cities.end(), [](const auto& c) { return c.identifier == "Etc/UTC"; });
    // Stops the test before the iterator is dereferenced if the zone is absent.
    ASSERT_NE(utc, cities.end());
    EXPECT_EQ(utc->name, "UTC");
    EXPECT_EQ(utc->region, "Etc");
    const auto kyiv =
        std::find_if(cities.begin(), cities.end(), [](const auto& c) { return c.identifier == "Europe/Kyiv"; });
    ASSERT_NE(kyiv, cities.end());
    EXPECT_EQ(kyiv->name, "Kyiv");

    // Sorts by the folded, normalized name, so case does not decide the order; the identifier
    // separates cities with equal names.
    const auto order = [](const WorldClockCity& city) {
        return std::make_pair(UnicodeText::nfc(UnicodeText::folded(city.name)), city.identifier);
    };
    // Strictly increasing pairs prove the order and also that no entry occurs twice.
    for (std::size_t i = 1; i < cities.size(); ++i)
        EXPECT_LT(order(cities[i - 1]), order(cities[i])) << cities[i - 1].identifier << " " << cities[i].identifier;
    // Name order, not identifier order: Amsterdam (Europe) before Windhoek (Africa).
    const auto position = [&](const std::string& identifier) {
        // Gives the index in the list, or cities.size() when the identifier is absent.
        return std::find_if(cities.begin(), cities.end(), [&](const auto& c) { return c.identifier == identifier; }) -
               cities.begin();
    };
    EXPECT_LT(position("Europe/Amsterdam"), position("Africa/Windhoek"));
}
