/*
 * Validates the city table built into the program and the searches that rely on it. It first
 * compares the table with the committed file, then walks every line to check field count,
 * characters, population order, zones and alternate names. Later tests query the shared built-in
 * catalogue and compare whole identifiers of the form zone|name|region. The expected values depend
 * on the table's contents and on the time zones the system knows, so a change to either can alter
 * the results.
 */
#include "Clocks/WorldClockCatalog.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/TimeZone.hpp"
#include "Foundation/UnicodeText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

using namespace quillabode;

namespace {

// Keeps empty pieces, so n separators give n + 1 pieces and empty text gives one empty piece; the
// field count below depends on this. The pieces are views into the argument, which must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // On the last piece end is npos, so the length is huge and substr cuts it at the end of
        // the text.
        out.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

bool isPrintableASCII(std::string_view text) {
    // Bytes of multi-byte UTF-8 characters fail whether char is signed or not: they are either
    // negative or at least 0x80. Empty text passes.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

} // namespace

TEST(ShippedCityTable, IsTheCommittedTable) {
    std::error_code error;
    const auto committed = readWholeFile(std::string(QUILLABODE_SOURCE_DIR) + "/Resources/cities.tsv", error);
    ASSERT_TRUE(committed) << error.message();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both tables in full.
    EXPECT_TRUE(*committed == WorldClockCatalog::builtInTable());
}

TEST(ShippedCityTable, HoldsItsFormat) {
    const std::string_view text = WorldClockCatalog::builtInTable();
    ASSERT_GT(text.size(), 100'000u);
    ASSERT_TRUE(UnicodeText::isValidUTF8(text));
    // A final line feed would make split return an extra empty line, which has one field instead
    // of seven.
    EXPECT_NE(text.back(), '\n');

    const std::vector<std::string_view> lines = split(text, '\n');
    long long previous = std::numeric_limits<long long>::max();
    std::vector<std::string> unknownZones;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto fields = split(line, '\t');
        // This has to stop the test on failure, because the next lines index fields 0 to 6.
        ASSERT_EQ(fields.size(), 7u) << "line " << i + 1 << ": " << line;
        const std::string_view name = fields[0], ascii = fields[1], division = fields[2], country = fields[3],
                               zone = fields[4], population = fields[5], alternates = fields[6];
        EXPECT_FALSE(name.empty()) << line;
        // The bar separates the pieces of a city identifier and the alternates, so a name,
        // division or country containing one would be cut in the wrong place.
        EXPECT_EQ(name.find('|'), std::string_view::npos) << line;
        // An ASCII name only stands beside a name that is not ASCII, and differs from it.
        if (!ascii.empty()) {
            EXPECT_FALSE(isPrintableASCII(name)) << line;
            EXPECT_TRUE(isPrintableASCII(ascii)) << line;
        }
        // Divisions are spelt as the current place names are, accents kept, but never in control characters.
        EXPECT_TRUE(std::all_of(division.begin(), division.end(), [](char c) { return c < 0 || c >= 0x20; })) << line;
        EXPECT_TRUE(isPrintableASCII(country)) << line;
        EXPECT_EQ(division.find('|'), std::string_view::npos) << line;
        EXPECT_EQ(country.find('|'), std::string_view::npos) << line;

        long long value = -1;
        const auto [end, error] = std::from_chars(population.data(), population.data() + population.size(), value);
        // Reaching the end of the field rejects trailing characters such as "12x", which
        // from_chars alone would accept as 12.
        ASSERT_TRUE(error == std::errc() && end == population.data() + population.size() && value >= 0) << line;
        // Equal populations may follow each other; only a rise fails. The starting maximum lets
        // the first row through.
        EXPECT_LE(value, previous) << "population must not rise at line " << i + 1;
        previous = value;

        // Collected instead of failing at once, so the comparison after the loop reports all
        // unknown zones together.
        if (!TimeZone::named(zone)) unknownZones.emplace_back(zone);
        // Current names only: no old name the catalogue would alias.
        EXPECT_EQ(WorldClockCatalog::canonicalIdentifier(zone), std::string(zone)) << line;

        if (!alternates.empty()) {
            const auto names = split(alternates, '|');
            EXPECT_LE(names.size(), 5u) << line;
            for (std::size_t n = 0; n < names.size(); ++n) {
                EXPECT_FALSE(names[n].empty()) << line;
                EXPECT_TRUE(isPrintableASCII(names[n])) << line;
                if (n > 0) {
                    // Strictly less also rules out duplicates. The names are ASCII, so byte order
                    // and code-point order agree.
                    EXPECT_LT(names[n - 1], names[n]) << "code-point order: " << line;
                }
            }
        }
    }
    EXPECT_EQ(unknownZones, std::vector<std::string>{});
    // Every row parses: nothing is dropped on this system.
    EXPECT_EQ(WorldClockCatalog::builtIn().entries().size(), lines.size());
}

TEST(ShippedCityTable, FindsWellKnownPlaces) {
    const auto& catalog = WorldClockCatalog::builtIn();
    const auto first = [&](std::string_view query) {
        // The result list is local to the lambda, so the identifier is returned as a copy; no
        // match gives an empty string.
        const auto found = catalog.search(query);
        return found.empty() ? std::string() : found.front().identifier;
    };
    // "BOM" matches an alternate name, not the displayed one, and the match ignores case, as
    // "paris" shows.
    EXPECT_EQ(first("BOM"), "Asia/Kolkata|Mumbai|Maharashtra, India");
    EXPECT_EQ(first("paris"), "Europe/Paris|Paris|\xC3\x8Ele-de-France, France");
    EXPECT_EQ(first("calcutta"), "Asia/Kolkata|Kolkata|West Bengal, India");
    EXPECT_EQ(first("new york"), "America/New_York|New York City|New York, United States");
    // A division spelt as its place is not said twice.
    EXPECT_EQ(first("s\xC3\xA3o paulo"), "America/Sao_Paulo|S\xC3\xA3o Paulo|Brazil");

    const auto has = [&](std::string_view query, const std::string& identifier) {
        const auto found = catalog.search(query);
        return std::any_of(found.begin(), found.end(), [&](const auto& city) { return city.identifier == identifier; });
    };
    // The Kyiv row stands for its zone's own city, so that is not listed a second time.
    EXPECT_TRUE(has("kiev", "Europe/Kyiv|Kyiv|Kyiv City, Ukraine"));
    EXPECT_FALSE(has("kiev", "Europe/Kyiv"));
    EXPECT_TRUE(has("zulu", "Etc/UTC"));
    EXPECT_TRUE(has("asia/tok", "Asia/Tokyo"));
    // The bare zone entry comes last, behind whatever table rows match the query.
    EXPECT_EQ(catalog.search("zulu").back().identifier, "Etc/UTC");
}

TEST(ShippedCityTable, NamesPlacesAsTheyAreCalledNowAndStillFindsTheirFormerNames) {
    const auto& catalog = WorldClockCatalog::builtIn();
    struct Case {
        std::string_view query;
        std::string identifier;
    };
    for (const Case& c : {
             Case{"kyiv", "Europe/Kyiv|Kyiv|Kyiv City, Ukraine"},
             Case{"kiev", "Europe/Kyiv|Kyiv|Kyiv City, Ukraine"},
             Case{"dnipropetrovsk", "Europe/Kyiv|Dnipro|Dnipropetrovsk, Ukraine"},
             Case{"antwerpen", "Europe/Brussels|Antwerp|Flanders, Belgium"},
             Case{"ngerulmud", "Pacific/Palau|Ngerulmud|Melekeok, Palau"},
             // A place and its division spelt alike, by the same source.
             Case{"guarulhos", "America/Sao_Paulo|Guarulhos|S\xC3\xA3o Paulo, Brazil"},
             Case{"bila tserkva", "Europe/Kyiv|Bila Tserkva|Kyiv Oblast, Ukraine"},
         }) {
        const auto found = catalog.search(c.query);
        ASSERT_FALSE(found.empty()) << c.query;
        // The place must be the first result, not merely one of them, so this also fixes the
        // ranking for each query.
        EXPECT_EQ(found.front().identifier, c.identifier) << c.query;
    }
    // Searches show only what matches a query, so the whole table is swept here for former names
    // that must not be displayed.
    for (const auto& entry : catalog.entries()) {
        EXPECT_NE(entry.city.name, "Kiev");
        EXPECT_NE(entry.city.region.substr(0, 6), "Kiev, ") << "divisions take their current names too";
        EXPECT_NE(entry.city.name, "Melekeok") << "Palau's capital moved to Ngerulmud";
    }
}
