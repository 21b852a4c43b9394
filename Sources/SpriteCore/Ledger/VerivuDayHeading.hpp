#pragma once

#include <string>
#include <string_view>

namespace quillabode {

/// The heading of an earlier day in the ledger: a short weekday, the day and a short month, ordered
/// and spelt as the locale ("en_US", "de_DE") writes them, as the world clocks' day is. The key
/// itself when it is no "yyyy-MM-dd" day.
std::string verivuDayHeading(std::string_view key, const std::string& locale);

} // namespace quillabode
