#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/TimeZone.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillabode::orlek {

/// The intern's zone, "Asia/Kolkata" (IST, five and a half hours east of GMT all year).
const TimeZone& internZone();

/// A "yyyy-MM-dd" day read strictly: four-digit year, two-digit month and day, a real Gregorian date.
std::optional<CivilDate> parseDay(std::string_view text);

/// "yyyy-MM-dd".
std::string formatDay(const CivilDate& day);

/// Wall-clock fields formatted with a date pattern in English (British) on the Gregorian calendar,
/// whatever the user's locale: "EEE d MMM" gives "Mon 5 Jan".
std::string formatEnglish(const char* pattern, const LocalDateTime& fields);

} // namespace quillabode::orlek
