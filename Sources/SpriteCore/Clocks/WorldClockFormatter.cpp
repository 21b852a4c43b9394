/*
 * Writes the short time and the day of an instant in a zone, in one locale, through ICU. time()
 * and day() share format(), each with its own cache keyed by zone identifier. format() makes a
 * formatter on a miss, shifts the instant by the zone's offset and prints the result as if it were
 * GMT.
 */
#include "Clocks/WorldClockFormatter.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdlib>

namespace quillabode {

namespace {

std::unique_ptr<icu::DateFormat> makeFormatter(const icu::Locale& locale, bool dayFormat) {
    std::unique_ptr<icu::DateFormat> formatter;
    if (dayFormat) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        icu::UnicodeString pattern =
            U_SUCCESS(status) ? generator->getBestPattern(u"EEEMMMd", status) : icu::UnicodeString(u"EEE MMM d");
        // getBestPattern can fail even when the generator was made, so status is tested again.
        if (U_FAILURE(status)) pattern = u"EEE MMM d";
        // ICU calls do nothing when handed a failed status, so an earlier failure must be cleared
        // or the fallback pattern would give no formatter.
        status = U_ZERO_ERROR;
        formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_FAILURE(status)) formatter.reset();
    } else {
        formatter.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    }
    // The wall time is worked out from the system's zone data and handed over as a GMT time: ICU's own
    // zone data can be older than the system's.
    if (formatter) formatter->adoptTimeZone(icu::TimeZone::createTimeZone(u"Etc/GMT"));
    return formatter;
}

} // namespace

WorldClockFormatter::WorldClockFormatter(std::string locale) : locale_(std::move(locale)) {}
// Defined here because the header only forward-declares icu::DateFormat, and unique_ptr needs the
// full type to delete it.
WorldClockFormatter::~WorldClockFormatter() = default;

std::string WorldClockFormatter::systemLocale() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') continue;
        std::string locale(value);
        // Cuts encoding and modifier: "de_DE@euro" becomes "de_DE", and "C.UTF-8" becomes "C",
        // caught below.
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US";
        return locale;
    }
    return "en_US";
}

std::string WorldClockFormatter::time(Date at, const TimeZone& zone) {
    return format(timeFormatters_, false, at, zone);
}

std::string WorldClockFormatter::day(Date at, const TimeZone& zone) { return format(dayFormatters_, true, at, zone); }

std::string WorldClockFormatter::format(std::map<std::string, std::unique_ptr<icu::DateFormat>>& cache, bool dayFormat,
                                        Date at, const TimeZone& zone) {
    auto found = cache.find(zone.identifier());
    if (found == cache.end())
        found = cache.emplace(zone.identifier(), makeFormatter(icu::Locale(locale_.c_str()), dayFormat)).first;
    // A formatter that could not be made stays cached as null, so that zone gives empty text
    // without another try.
    if (!found->second || !at.isFinite()) return {};
    // For a zone one hour east, instant 0 becomes 3600, which prints as one o'clock in GMT. ICU
    // takes milliseconds, hence the factor below.
    const double wall = std::floor(at.unixSeconds()) + zone.secondsFromGMT(at);
    icu::UnicodeString text;
    found->second->format(wall * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace quillabode
