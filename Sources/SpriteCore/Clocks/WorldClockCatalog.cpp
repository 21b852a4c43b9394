#include "Clocks/WorldClockCatalog.hpp"

#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace quillabode {

namespace {

// Old or alternative zone names and the zone the catalogue uses for each.
const std::unordered_map<std::string, std::string>& aliases() {
    static const std::unordered_map<std::string, std::string> table{
        {"Asia/Calcutta", "Asia/Kolkata"},
        {"Asia/Katmandu", "Asia/Kathmandu"},
        {"Asia/Rangoon", "Asia/Yangon"},
        {"Europe/Kiev", "Europe/Kyiv"},
        {"Asia/Saigon", "Asia/Ho_Chi_Minh"},
        {"America/Godthab", "America/Nuuk"},
        {"Asia/Ulan_Bator", "Asia/Ulaanbaatar"},
        {"GMT", "Etc/UTC"},
        {"UTC", "Etc/UTC"},
        {"Etc/GMT", "Etc/UTC"},
        {"UCT", "Etc/UTC"},
        {"Universal", "Etc/UTC"},
        {"Zulu", "Etc/UTC"},
    };
    return table;
}

bool isKnownZone(std::string_view identifier) { return TimeZone::named(identifier).has_value(); }

// The text split at `separator`, empty pieces kept.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A decimal integer with an optional sign and nothing else, or 0.
std::int64_t populationValue(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The time-zone cities with what the search needs of each, built once.
struct ZoneCities {
    std::vector<WorldClockCity> cities;
    // Name, region, identifier and the zone's aliases, folded.
    std::vector<std::string> searchTexts;
    // "zone|folded name" of each city to its position.
    std::unordered_map<std::string, std::int32_t> positions;
};

const ZoneCities& zoneCities() {
    static const ZoneCities built = [] {
        std::set<std::string> identifiers;
        for (const std::string& zone : TimeZone::locationIdentifiers())
            if (auto canonical = WorldClockCatalog::canonicalIdentifier(zone)) identifiers.insert(*canonical);

        std::vector<std::pair<std::pair<std::string, std::string>, WorldClockCity>> sorted;
        for (const std::string& identifier : identifiers) {
            WorldClockCity city(identifier);
            auto order = std::make_pair(UnicodeText::nfc(UnicodeText::folded(city.name)), UnicodeText::nfc(identifier));
            sorted.emplace_back(std::move(order), std::move(city));
        }
        // Catalogue name order: folded names, then identifiers, both normalised and compared by code
        // point (which the byte order of UTF-8 is).
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

        ZoneCities result;
        for (auto& [order, city] : sorted) {
            std::string text = city.name + " " + city.region + " " + city.identifier;
            for (const auto& [alias, zone] : aliases())
                if (zone == city.identifier) text += " " + alias;
            result.positions.emplace(city.identifier + "|" + UnicodeText::folded(city.name),
                                     static_cast<std::int32_t>(result.cities.size()));
            result.searchTexts.push_back(UnicodeText::folded(text));
            result.cities.push_back(std::move(city));
        }
        return result;
    }();
    return built;
}

bool containsEveryWord(std::string_view text, const std::vector<std::string>& words) {
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string& word) { return text.find(word) != std::string_view::npos; });
}

} // namespace

extern "C" const char quillabode_cityTableBegin[];
extern "C" const char quillabode_cityTableEnd[];

std::string_view WorldClockCatalog::builtInTable() {
    return std::string_view(quillabode_cityTableBegin,
                            static_cast<std::size_t>(quillabode_cityTableEnd - quillabode_cityTableBegin));
}

const WorldClockCatalog& WorldClockCatalog::builtIn() {
    static const WorldClockCatalog catalog{std::string(builtInTable())};
    return catalog;
}

WorldClockCatalog::WorldClockCatalog(std::string tableText) : tableText_(std::move(tableText)) {}

const std::vector<WorldClockCatalog::Entry>& WorldClockCatalog::entries() const {
    std::call_once(built_, [this] { build(); });
    return entries_;
}

void WorldClockCatalog::build() const {
    const ZoneCities& zones = zoneCities();
    // Most rows share a few hundred zones; ask the database once for each.
    std::unordered_map<std::string_view, bool> known;
    for (std::string_view line : pieces(tableText_, '\n')) {
        if (line.empty()) continue;
        const std::vector<std::string_view> fields = pieces(line, '\t');
        if (fields.size() < 7) continue;
        const std::string_view name = fields[0], asciiName = fields[1], division = fields[2], country = fields[3],
                               zone = fields[4], population = fields[5], alternates = fields[6];
        auto [found, inserted] = known.try_emplace(zone, false);
        if (inserted) found->second = isKnownZone(zone);
        if (!found->second) continue;

        std::string region;
        for (std::string_view part : {division, country}) {
            if (part.empty() || part == name) continue;
            if (!region.empty()) region += ", ";
            region += part;
        }

        Entry entry;
        entry.city = WorldClockCity(std::string(zone) + "|" + std::string(name) + "|" + region);
        std::vector<std::string_view> rawNames{name, asciiName};
        for (std::string_view alternate : pieces(alternates, '|'))
            rawNames.push_back(alternate);
        std::string joined;
        for (std::string_view raw : rawNames) {
            if (raw.empty()) continue;
            entry.names.push_back(UnicodeText::folded(raw));
            if (!joined.empty()) joined += ' ';
            joined += entry.names.back();
        }
        entry.key = UnicodeText::folded(joined + " " + std::string(division) + " " + std::string(country));
        entry.population = populationValue(population);

        const auto position = zones.positions.find(std::string(zone) + "|" + UnicodeText::folded(entry.city.name));
        zoneCityOfEntry_.push_back(position == zones.positions.end() ? -1 : position->second);
        keyStarts_.push_back(keys_.size());
        keys_ += entry.key;
        keys_ += '\n';
        entries_.push_back(std::move(entry));
    }
    keyStarts_.push_back(keys_.size());
    for (const char c : keys_)
        ++byteCounts_[static_cast<unsigned char>(c)];
}

std::vector<std::size_t> WorldClockCatalog::rowsHoldingEveryWord(const std::vector<std::string>& words) const {
    // The longest word has the fewest hits; find it in all keys at once, then check the others per row.
    const std::string& first =
        *std::max_element(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    // Jump from one occurrence of its rarest byte to the next (memchr is far faster than a general
    // substring search) and compare the word there.
    std::size_t rare = 0;
    for (std::size_t i = 1; i < first.size(); ++i)
        if (byteCounts_[static_cast<unsigned char>(first[i])] < byteCounts_[static_cast<unsigned char>(first[rare])])
            rare = i;

    std::vector<std::size_t> rows;
    const char* const text = keys_.data();
    const std::size_t size = keys_.size();
    std::size_t row = 0;
    std::size_t at = 0; // where the word may start
    while (at + first.size() <= size) {
        const void* found = std::memchr(text + at + rare, first[rare], size - at - first.size() + 1);
        if (found == nullptr) break;
        const auto start = static_cast<std::size_t>(static_cast<const char*>(found) - text) - rare;
        if (first.size() > 1 && std::memcmp(text + start, first.data(), first.size()) != 0) {
            at = start + 1;
            continue;
        }
        while (keyStarts_[row + 1] <= start)
            ++row;
        if (words.size() == 1 || containsEveryWord(entries_[row].key, words)) rows.push_back(row);
        // One hit is enough for a row.
        at = keyStarts_[row + 1];
    }
    return rows;
}

const std::vector<WorldClockCity>& WorldClockCatalog::cities() { return zoneCities().cities; }

std::optional<std::string> WorldClockCatalog::canonicalIdentifier(std::string_view text) {
    std::string trimmed = UnicodeText::trimmed(text);
    if (trimmed.find('|') == std::string::npos) {
        if (const auto alias = aliases().find(trimmed); alias != aliases().end()) trimmed = alias->second;
        if (trimmed.empty() || !isKnownZone(trimmed)) return std::nullopt;
        return trimmed;
    }
    const std::vector<std::string_view> parts = pieces(trimmed, '|');
    if (parts.size() != 3 || parts[1].empty() || !isKnownZone(parts[0])) return std::nullopt;
    return trimmed;
}

std::optional<WorldClockCity> WorldClockCatalog::city(std::string_view identifier) {
    if (auto canonical = canonicalIdentifier(identifier)) return WorldClockCity(*canonical);
    return std::nullopt;
}

std::vector<WorldClockCity> WorldClockCatalog::search(std::string_view query,
                                                      const std::set<std::string>& excluding) const {
    const ZoneCities& zones = zoneCities();
    const std::string folded = UnicodeText::trimmedKeepingNewlines(UnicodeText::folded(query));
    const std::vector<std::string> words = UnicodeText::splitAtWhitespace(folded);

    std::set<std::string, std::less<>> excluded;
    for (const std::string& identifier : excluding)
        if (auto canonical = canonicalIdentifier(identifier)) excluded.insert(std::move(*canonical));

    std::vector<WorldClockCity> result;
    if (words.empty()) {
        for (const WorldClockCity& city : zones.cities)
            if (!excluded.contains(city.identifier)) result.push_back(city);
        return result;
    }

    // Phase 1: table rows holding every word, ranked by how well the whole query names them: 0 when
    // a name is the query, 1 when a name begins with it, else 2; then by population. Each rank keeps
    // table order among equals.
    const std::vector<Entry>& rows = entries();
    std::array<std::vector<std::size_t>, 3> ranked;
    std::vector<bool> covered(zones.cities.size(), false);
    for (const std::size_t i : rowsHoldingEveryWord(words)) {
        const Entry& row = rows[i];
        if (!excluded.empty() && excluded.contains(row.city.identifier)) continue;
        std::size_t rank = 2;
        for (const std::string& name : row.names) {
            // The first byte settles most names without a call to compare.
            if (name.size() < folded.size() || name.front() != folded.front() || !name.starts_with(folded)) continue;
            if (name.size() == folded.size()) {
                rank = 0;
                break;
            }
            rank = 1;
        }
        ranked[rank].push_back(i);
        if (zoneCityOfEntry_[i] >= 0) covered[static_cast<std::size_t>(zoneCityOfEntry_[i])] = true;
    }
    const auto larger = [&rows](std::size_t a, std::size_t b) { return rows[a].population > rows[b].population; };
    for (auto& rank : ranked)
        // Rows come largest first, so each rank is usually in order already.
        if (!std::is_sorted(rank.begin(), rank.end(), larger)) std::stable_sort(rank.begin(), rank.end(), larger);

    // Phase 2: time-zone cities that match and that no matched row already stands for.
    std::vector<std::size_t> zoneMatches;
    for (std::size_t i = 0; i < zones.cities.size(); ++i) {
        if (covered[i] || !containsEveryWord(zones.searchTexts[i], words)) continue;
        if (!excluded.empty() && excluded.contains(zones.cities[i].identifier)) continue;
        zoneMatches.push_back(i);
    }

    result.reserve(ranked[0].size() + ranked[1].size() + ranked[2].size() + zoneMatches.size());
    for (const auto& rank : ranked)
        for (std::size_t i : rank)
            result.push_back(rows[i].city);
    for (std::size_t i : zoneMatches)
        result.push_back(zones.cities[i]);
    return result;
}

} // namespace quillabode
