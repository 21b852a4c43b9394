#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/TimeZone.hpp"

#include <string>

namespace quillabode {

/// Dates and times written for people, in a given locale and zone.
namespace DateTimeText {

/// The user's locale for dates: LC_ALL, else LC_TIME, else LANG ("en_US.UTF-8" gives "en_US"); "en_US"
/// when none is set or it is "C" or "POSIX".
std::string userLocale();

/// A medium date and a short time ("Mar 11, 2024, 9:30 AM" in "en_US"), in the zone's wall time.
/// Empty for an instant that is not finite.
std::string mediumDateShortTime(Date at, const TimeZone& zone, const std::string& locale);

} // namespace DateTimeText

} // namespace quillabode
