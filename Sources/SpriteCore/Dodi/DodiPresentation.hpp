#pragma once

#include "Dodi/DodiUsageSnapshot.hpp"
#include "Foundation/Date.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillabode {

/// The meter's usage as text: one row per agent and one sentence for assistive technology.
namespace DodiPresentation {

struct Row {
    std::string name;
    std::string value;
    std::string usage;
    std::string window;

    /// The four fields joined by ", ".
    std::string accessible() const;
    /// Whether the value says the agent's logs could not be read whole: the row then offers their folder.
    bool needsAttention() const;
    bool operator==(const Row&) const = default;
};

/// Where numbers and dates are formatted: an ICU locale name ("en_US", "de_DE") and a time-zone identifier.
/// The defaults are the user's locale and the zone in force.
struct Formatting {
    std::string locale;
    std::string timeZone;

    static Formatting current();
};

/// The Claude row, then the Codex row.
std::array<Row, 2> rows(const std::optional<DodiUsageSnapshot>& snapshot,
                        const Formatting& formatting = Formatting::current());
/// The rows' accessible texts joined by ". ".
std::string accessibility(const std::optional<DodiUsageSnapshot>& snapshot,
                          const Formatting& formatting = Formatting::current());

/// The value in the locale's decimal style, no grouping, at most that many fraction digits, ties to even.
std::string number(double value, int maximumFractionDigits, const std::string& locale);
/// A token count with a scale suffix: 999, 1k, 1.5k, 12M, 3B.
std::string count(std::int64_t value, const std::string& locale);
/// Day, abbreviated month, hour and minutes in the locale's order; "Unavailable" without a date.
std::string reset(std::optional<Date> date, const Formatting& formatting = Formatting::current());
/// The time alone in the short style; "Unavailable" without a date.
std::string shortReset(std::optional<Date> date, const Formatting& formatting = Formatting::current());

} // namespace DodiPresentation

} // namespace quillabode
