#include "Clocks/WorldClockCatalog.hpp"
#include "Clocks/WorldClockSearchSelection.hpp"

#include "CityTableText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quillabode;
using quillabode::testing::row;
using quillabode::testing::table;

namespace {

// A small table in the shipped format, largest places first.
const WorldClockCatalog& fixture() {
    static const WorldClockCatalog catalog(table({
        row({"Tokyo", "", "Tokyo", "Japan", "Asia/Tokyo", "8336", "TYO|Tokio"}),
        row({"S\xC3\xA3o Paulo", "Sao Paulo", "Sao Paulo", "Brazil", "America/Sao_Paulo", "10021",
             "SAO|Sampa|San Paolo"}),
        // Larger than the city in this table, so a change of rank shows in the order.
        row({"Brooklyn", "", "New York", "United States", "America/New_York", "9000", ""}),
        row({"New York City", "", "New York", "United States", "America/New_York", "8175", "NYC"}),
        row({"Kolkata", "", "West Bengal", "India", "Asia/Kolkata", "4631", "CCU|Calcutta"}),
        row({"Mumbai", "", "Maharashtra", "India", "Asia/Kolkata", "4000", "BOM|Bombai"}),
        row({"Durban", "", "KwaZulu-Natal", "South Africa", "Africa/Johannesburg", "3120", ""}),
        row({"Paris", "", "Ile-de-France", "France", "Europe/Paris", "2138", ""}),
        row({"Warsaw", "", "Masovian Voivodeship", "Poland", "Europe/Warsaw", "1702", "Paris of the North"}),
        row({"Spanish Town", "", "Saint Catherine Parish", "Jamaica", "America/Jamaica", "145", ""}),
        row({"Paris 15 Vaugirard", "", "Ile-de-France", "France", "Europe/Paris", "143", ""}),
        row({"Buzuluk", "", "Orenburg", "Russia", "Asia/Yekaterinburg", "86", ""}),
        // Equal rank and population: table order decides.
        row({"Springfield", "", "Massachusetts", "United States", "America/New_York", "153", ""}),
        row({"Springfield", "", "Illinois", "United States", "America/Chicago", "153", ""}),
        row({"Jinzhou", "", "Liaoning", "China", "Asia/Shanghai", "90", ""}),
        row({"Jinzhou", "", "Liaoning", "China", "Asia/Shanghai", "80", ""}),
    }));
    return catalog;
}

std::vector<std::string> identifiers(const std::vector<WorldClockCity>& cities) {
    std::vector<std::string> out;
    for (const auto& city : cities)
        out.push_back(city.identifier);
    return out;
}

std::vector<std::string> search(std::string_view query, const std::set<std::string>& excluding = {}) {
    return identifiers(fixture().search(query, excluding));
}

using Ids = std::vector<std::string>;

} // namespace

TEST(WorldClockSearch, RanksExactThenPrefixThenWordMatchesByPopulation) {
    EXPECT_EQ(search("Paris"), (Ids{
                                   "Europe/Paris|Paris|Ile-de-France, France",
                                   "Europe/Warsaw|Warsaw|Masovian Voivodeship, Poland",
                                   "Europe/Paris|Paris 15 Vaugirard|Ile-de-France, France",
                                   "America/Jamaica|Spanish Town|Saint Catherine Parish, Jamaica",
                               }));
    // An alternate or a code that is the whole query ranks its row first.
    EXPECT_EQ(search("BOM").front(), "Asia/Kolkata|Mumbai|Maharashtra, India");
    EXPECT_EQ(search("bombai").front(), "Asia/Kolkata|Mumbai|Maharashtra, India");
    // The whole query is no name: every row ranks 2, by population.
    EXPECT_EQ(search("Tokyo Japan"), Ids{"Asia/Tokyo|Tokyo|Japan"});
    EXPECT_EQ(search("springfield"), (Ids{"America/New_York|Springfield|Massachusetts, United States",
                                          "America/Chicago|Springfield|Illinois, United States"}));
}

TEST(WorldClockSearch, InnerWhiteSpaceCountsOnlyForTheRank) {
    const Ids single = search("new york");
    EXPECT_EQ(single, (Ids{"America/New_York|New York City|New York, United States",
                           "America/New_York|Brooklyn|New York, United States", "America/New_York"}));
    // With two spaces no name begins with the query, so the larger Brooklyn comes first.
    EXPECT_EQ(search("  new  york\t"),
              (Ids{"America/New_York|Brooklyn|New York, United States",
                   "America/New_York|New York City|New York, United States", "America/New_York"}));
    // Words may come in any order and match inside longer words.
    EXPECT_EQ(search("york new"), search("  new  york"));
    EXPECT_EQ(search("ork ne"), search("  new  york"));
}

TEST(WorldClockSearch, IgnoresCaseAndAccents) {
    const Ids expected = search("sao paulo");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected.front(), "America/Sao_Paulo|S\xC3\xA3o Paulo|Sao Paulo, Brazil");
    EXPECT_EQ(search("S\xC3\x83O PAULO"), expected);
    EXPECT_EQ(search("s\xC3\xA3o paulo"), expected);
    EXPECT_EQ(search("SAO_PAULO"), expected);
}

TEST(WorldClockSearch, TimeZoneCitiesFollowAndTableRowsStandForThem) {
    // The table's Kolkata stands for the time-zone city Kolkata, which its alias would match.
    EXPECT_EQ(search("Calcutta"), Ids{"Asia/Kolkata|Kolkata|West Bengal, India"});
    EXPECT_EQ(search("tokyo"), Ids{"Asia/Tokyo|Tokyo|Japan"});
    // Through the zone aliases.
    EXPECT_EQ(search("kiev"), Ids{"Europe/Kyiv"});
    EXPECT_EQ(search("zulu"), (Ids{"Africa/Johannesburg|Durban|KwaZulu-Natal, South Africa",
                                   "Asia/Yekaterinburg|Buzuluk|Orenburg, Russia", "Etc/UTC"}));
    // A slash matches the identifier in a time-zone city's text; no table row holds it.
    EXPECT_EQ(search("asia/tok"), Ids{"Asia/Tokyo"});
    EXPECT_EQ(search("asia/kolkata"), Ids{"Asia/Kolkata"});
    EXPECT_EQ(search("qqq"), Ids{});
}

TEST(WorldClockSearch, BlankQueryListsTheTimeZoneCities) {
    const Ids all = identifiers(WorldClockCatalog::cities());
    for (const char* blank : {"", "   ", "__", "\t\n", " _ "})
        EXPECT_EQ(search(blank), all) << '"' << blank << '"';

    Ids withoutUTCAndKolkata = all;
    std::erase(withoutUTCAndKolkata, "Etc/UTC");
    std::erase(withoutUTCAndKolkata, "Asia/Kolkata");
    EXPECT_EQ(search("", {"UTC", " Asia/Calcutta ", "Nowhere/Else", ""}), withoutUTCAndKolkata);
}

TEST(WorldClockSearch, ExclusionsAreCanonicalised) {
    // Both rows that share an identifier go.
    EXPECT_EQ(search("jinzhou").size(), 2u);
    EXPECT_EQ(search("jinzhou", {"Asia/Shanghai|Jinzhou|Liaoning, China"}), Ids{});
    EXPECT_EQ(search("zulu", {"Zulu"}), (Ids{"Africa/Johannesburg|Durban|KwaZulu-Natal, South Africa",
                                             "Asia/Yekaterinburg|Buzuluk|Orenburg, Russia"}));
    EXPECT_EQ(search("kiev", {"Europe/Kiev"}), Ids{});
    // An excluded row no longer stands for the time-zone city of its zone and name.
    EXPECT_EQ(search("tokyo", {"Asia/Tokyo|Tokyo|Japan"}), Ids{"Asia/Tokyo"});
    // A city identifier is not aliased: an old zone in it names another place.
    EXPECT_EQ(search("calcutta", {"Asia/Calcutta|Kolkata|West Bengal, India"}),
              Ids{"Asia/Kolkata|Kolkata|West Bengal, India"});
}

TEST(WorldClockSearchSelection, StaysWithinTheShownResults) {
    WorldClockSearchSelection selection;
    EXPECT_EQ(selection.index, std::nullopt);

    struct Step {
        std::optional<int> start;
        const char* action;
        int step;
        int count;
        std::optional<int> expected;
    };
    const Step steps[] = {
        {std::nullopt, "reset", 0, 0, std::nullopt},
        {std::nullopt, "reset", 0, 3, 0},
        {2, "reset", 0, 3, 0},
        {0, "move", -1, 3, 0},
        {2, "move", +1, 3, 2},
        {std::nullopt, "move", +1, 3, 1},
        {std::nullopt, "move", -1, 3, 0},
        {1, "move", +1, 0, std::nullopt},
        {1, "move", -5, 3, 0},
        {0, "move", 2'000'000'000, 3, 2},
        {2, "move", -2'000'000'000, 3, 0},
        // Fewer results than before: the selection comes back inside.
        {4, "move", 0, 2, 1},
    };
    for (const Step& s : steps) {
        selection.index = s.start;
        if (std::string_view(s.action) == "reset")
            selection.reset(s.count);
        else
            selection.move(s.step, s.count);
        EXPECT_EQ(selection.index, s.expected) << s.action << " " << s.step << " of " << s.count;
    }
}
