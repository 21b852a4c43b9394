#pragma once

#include "Clocks/WorldClockCity.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// The world's cities (a table compiled into the program) and the system's time zones, with the
/// identifiers places are saved under and a ranked search fast enough for every keystroke.
///
/// The app uses `builtIn()`; a catalogue over another table text serves tests. Each list is built
/// once, on first use, even when two threads ask at the same time, and is read-only afterwards.
class WorldClockCatalog {
public:
    /// One table row.
    struct Entry {
        /// Always in city-identifier form.
        WorldClockCity city;
        /// The folded search text: every folded name, the division and the country.
        std::string key;
        /// Folded display name, ASCII name and alternates, in that order, empty ones left out.
        std::vector<std::string> names;
        /// Inhabitants in thousands; 0 when the table gives no number.
        std::int64_t population = 0;

        bool operator==(const Entry&) const = default;
    };

    /// The catalogue over the table compiled into the program.
    static const WorldClockCatalog& builtIn();
    /// The table compiled into the program: seven tab-separated fields a line, largest places first.
    static std::string_view builtInTable();

    /// A catalogue over the given table text, parsed on first use.
    explicit WorldClockCatalog(std::string tableText);
    WorldClockCatalog(const WorldClockCatalog&) = delete;
    WorldClockCatalog& operator=(const WorldClockCatalog&) = delete;

    /// The table's rows in table order.
    const std::vector<Entry>& entries() const;

    /// Table rows that match the query, best first, then the time-zone cities that match and no row
    /// already stands for. A blank query gives every time-zone city. Identifiers of either form in
    /// `excluding` leave their places out.
    std::vector<WorldClockCity> search(std::string_view query, const std::set<std::string>& excluding = {}) const;

    /// One city per distinct canonical zone of the system, in name order.
    static const std::vector<WorldClockCity>& cities();
    /// The identifier a place is saved and compared under, or nothing when the text names no place.
    static std::optional<std::string> canonicalIdentifier(std::string_view text);
    /// The place a saved identifier names, or nothing.
    static std::optional<WorldClockCity> city(std::string_view identifier);

private:
    void build() const;
    std::vector<std::size_t> rowsHoldingEveryWord(const std::vector<std::string>& words) const;

    std::string tableText_;
    mutable std::once_flag built_;
    mutable std::vector<Entry> entries_;
    // Every row's key, joined by line feeds (which no word holds), and where each starts, so a word
    // is looked for in one pass over the table rather than row by row.
    mutable std::string keys_;
    mutable std::vector<std::size_t> keyStarts_;
    // How often each byte occurs in the keys: a word is looked for by its rarest byte.
    mutable std::array<std::size_t, 256> byteCounts_{};
    // For each row, the time-zone city of the same zone and folded name, or -1: a match of the row
    // stands for that city.
    mutable std::vector<std::int32_t> zoneCityOfEntry_;
};

} // namespace quillabode
