/*
 * Checks how tab-separated city text becomes catalogue entries: identifiers, regions, folded
 * search names, search keys and populations. Small tables are put together with the row and table
 * helpers, handed to a WorldClockCatalog and read back through entries(), which keeps the order of
 * the lines. Rows that cannot be used disappear silently, while a bad population only becomes
 * zero. The last test has two threads ask for the entries at once and expects a single shared
 * build.
 */
#include "Clocks/WorldClockCatalog.hpp"

#include "CityTableText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace quillabode;
using quillabode::testing::row;
using quillabode::testing::table;

namespace {

// Returns the first entry with that name as a pointer into the given vector, valid only while the
// vector is unchanged, or nullptr when there is none.
const WorldClockCatalog::Entry* find(const std::vector<WorldClockCatalog::Entry>& entries, std::string_view name) {
    for (const auto& entry : entries)
        if (entry.city.name == name) return &entry;
    return nullptr;
}

} // namespace

TEST(WorldClockCatalog, ParsesRowsIntoCitiesNamesAndKeys) {
    const WorldClockCatalog catalog(table({
        row({"Shanghai", "", "Shanghai", "China", "Asia/Shanghai", "24874", "SHA|Sanchajus"}),
        row({"Mumbai", "", "Maharashtra", "India", "Asia/Kolkata", "12691", "Asumumbay|BOM|Bombai"}),
        row({"S\xC3\xA3o Paulo", "Sao Paulo", "Sao Paulo", "Brazil", "America/Sao_Paulo", "12400",
             "SAO|Sampa|San Paolo|San Paul ed Brasil|San Paulas"}),
        row({"Hong Kong", "", "", "Hong Kong", "Asia/Hong_Kong", "7396", ""}),
        row({"Vatican City", "", "", "Vatican", "Europe/Vatican", "0", "||Vaticano|"}),
    }));
    const auto& entries = catalog.entries();
    ASSERT_EQ(entries.size(), 5u);

    // The division repeats the city name, so it is left out and only the country remains as the
    // region.
    EXPECT_EQ(entries[0].city.identifier, "Asia/Shanghai|Shanghai|China");
    EXPECT_EQ(entries[0].city.region, "China");
    EXPECT_EQ(entries[0].population, 24874);
    EXPECT_EQ(entries[1].city, WorldClockCity("Asia/Kolkata|Mumbai|Maharashtra, India"));
    // The key holds the folded name, the alternates in their order, then division and country,
    // joined by spaces and without the comma.
    EXPECT_EQ(entries[1].key, "mumbai asumumbay bom bombai maharashtra india");

    const auto& saoPaulo = entries[2];
    EXPECT_EQ(saoPaulo.city.name, "S\xC3\xA3o Paulo");
    // The displayed name and the ASCII name both fold to "sao paulo", and the repetition is kept.
    EXPECT_EQ(saoPaulo.names, (std::vector<std::string>{"sao paulo", "sao paulo", "sao", "sampa", "san paolo",
                                                        "san paul ed brasil", "san paulas"}));
    EXPECT_TRUE(saoPaulo.key.ends_with("san paulas sao paulo brazil")) << saoPaulo.key;

    const auto& hongKong = entries[3];
    // The country repeats the name and there is no division, so the last piece is empty but its
    // bar stays. The region then falls back to the zone's first part, "Asia".
    EXPECT_EQ(hongKong.city.identifier, "Asia/Hong_Kong|Hong Kong|");
    EXPECT_EQ(hongKong.city.region, "Asia");
    EXPECT_EQ(WorldClockCatalog::canonicalIdentifier(hongKong.city.identifier), hongKong.city.identifier);
    EXPECT_EQ(hongKong.names, std::vector<std::string>{"hong kong"});

    // Empty alternates between bars are left out.
    EXPECT_EQ(entries[4].names, (std::vector<std::string>{"vatican city", "vaticano"}));
    EXPECT_EQ(entries[4].city.identifier, "Europe/Vatican|Vatican City|Vatican");
}

TEST(WorldClockCatalog, DropsShortLinesAndUnknownZonesAndKeepsDuplicates) {
    const WorldClockCatalog catalog(table({
        "",
        row({"Jinzhou", "", "Liaoning", "China", "Asia/Shanghai", "900", ""}),
        row({"Short", "", "Region", "Country", "Europe/Paris", "10"}),
        row({"Dome", "", "Tharsis", "Mars", "Mars/Base", "5", ""}),
        row({"Jinzhou", "", "Liaoning", "China", "Asia/Shanghai", "800", "", "extra field", "more"}),
        "",
        // The zone is taken as written: the old name is not mapped here.
        row({"Kolkata", "", "West Bengal", "India", "Asia/Calcutta", "4631", "Calcutta"}),
        row({"Lower", "", "", "", "Europe/Kiev", "1", ""}),
    }));
    const auto& entries = catalog.entries();
    // Of the eight lines, the two empty ones, the six-field "Short" and the unknown zone Mars/Base
    // are dropped.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].city, entries[1].city);
    EXPECT_EQ(entries[0].city.identifier, "Asia/Shanghai|Jinzhou|Liaoning, China");
    // Fields after the seventh are ignored, so this longer row is still a valid duplicate that
    // differs only in population.
    EXPECT_EQ(entries[1].population, 800);
    EXPECT_EQ(entries[2].city.identifier, "Asia/Calcutta|Kolkata|West Bengal, India");
    EXPECT_EQ(entries[3].city.identifier, "Europe/Kiev|Lower|");
    EXPECT_EQ(entries[3].city.region, "Europe");
    EXPECT_EQ(find(entries, "Short"), nullptr);
    EXPECT_EQ(find(entries, "Dome"), nullptr);
}

TEST(WorldClockCatalog, PopulationIsADecimalIntegerOrZero) {
    // The whole field must be a number with at most one sign and no spaces. The largest 64-bit
    // value is accepted, while one that overflows becomes 0 instead of being clamped.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"12", 12},
        {"+12", 12},
        {"-4", -4},
        {"", 0},
        {"x", 0},
        {"12x", 0},
        {" 12", 0},
        {"+", 0},
        {"+-3", 0},
        {"--3", 0},
        {"1.5", 0},
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", 9223372036854775807},
        {"99999999999999999999", 0},
    };
    std::string text;
    for (const auto& [population, expected] : cases)
        text += row({"Place", "", "", "", "Europe/Paris", population, ""}) + "\n";
    const WorldClockCatalog catalog(text);
    // The text ends with a line feed, and the empty line after it must not become an entry.
    // Matching sizes also make the indexing below valid.
    ASSERT_EQ(catalog.entries().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(catalog.entries()[i].population, cases[i].second) << '"' << cases[i].first << '"';
}

TEST(WorldClockCatalog, EntriesAreBuiltOnceWhenTwoThreadsAskTogether) {
    // Large enough that both threads arrive while the first build is still running.
    std::string text;
    // The string from to_string lives until the end of the full expression, so its c_str() is
    // still valid while row copies it.
    for (int i = 0; i < 3000; ++i)
        text += row({"\xC3\x89vry", "Evry", "Ile-de-France", "France", "Europe/Paris", std::to_string(3000 - i).c_str(),
                     "Evry-Courcouronnes"}) +
                "\n";
    const WorldClockCatalog catalog(text);

    // Acts as a starting gate: each thread counts itself down and spins until the other has
    // arrived, so both ask at nearly the same moment.
    std::atomic<int> waiting{2};
    const std::vector<WorldClockCatalog::Entry>* seen[2] = {nullptr, nullptr};
    std::size_t found[2] = {0, 0};
    auto ask = [&](int which) {
        --waiting;
        while (waiting.load() > 0)
            std::this_thread::yield();
        // Each thread writes only its own slots, and these are read after both joins, so they need
        // no lock.
        seen[which] = &catalog.entries();
        found[which] = catalog.search("evry").size();
    };
    std::thread first(ask, 0);
    std::thread second(ask, 1);
    first.join();
    second.join();

    // Equal addresses show that both threads were given the same vector, not two equal copies.
    EXPECT_EQ(seen[0], seen[1]);
    // A second build would have appended every row again.
    EXPECT_EQ(seen[0]->size(), 3000u);
    // All rows describe the same city, so the full count shows that search neither merges
    // duplicates nor limits its results here.
    EXPECT_EQ(found[0], 3000u);
    EXPECT_EQ(found[1], 3000u);
}
