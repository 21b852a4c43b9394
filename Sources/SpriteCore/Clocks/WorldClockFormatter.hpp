#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/TimeZone.hpp"

#include <map>
#include <memory>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace quillabode {

/// The time and day texts of one clock character, in one locale. Making a formatter is costly, so each
/// zone gets one time and one day formatter on first use, kept for every later tick. Main thread only.
class WorldClockFormatter {
public:
    /// A locale such as "en_US" or "de_DE".
    explicit WorldClockFormatter(std::string locale);
    ~WorldClockFormatter();
    WorldClockFormatter(const WorldClockFormatter&) = delete;
    WorldClockFormatter& operator=(const WorldClockFormatter&) = delete;

    /// The user's locale for times: LC_ALL, else LC_TIME, else LANG ("en_US.UTF-8" gives "en_US").
    static std::string systemLocale();

    /// The short time of day in the zone ("9:41 PM" with a narrow no-break space, "21:41").
    std::string time(Date at, const TimeZone& zone);
    /// Weekday, month and day as the locale orders them ("Mon, Dec 14").
    std::string day(Date at, const TimeZone& zone);

    const std::string& locale() const { return locale_; }

private:
    std::string format(std::map<std::string, std::unique_ptr<icu::DateFormat>>& cache, bool dayFormat, Date at,
                       const TimeZone& zone);

    std::string locale_;
    std::map<std::string, std::unique_ptr<icu::DateFormat>> timeFormatters_;
    std::map<std::string, std::unique_ptr<icu::DateFormat>> dayFormatters_;
};

} // namespace quillabode
