/*
 * Turns a day key into a short heading in the locale's own order and spelling. The key is checked
 * by hand first, then ICU supplies a pattern and formats the day with it. A key that is no real
 * day, or a formatter that cannot be created, returns the key unchanged.
 */
#include "Ledger/VerivuDayHeading.hpp"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>

namespace quillabode {

std::string verivuDayHeading(std::string_view key, const std::string& locale) {
    // Gives -1 at the first character that is not a digit. It does not check bounds, so the length
    // test below must come before any call.
    const auto digits = [&](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (key[i] < '0' || key[i] > '9') return -1;
            value = value * 10 + (key[i] - '0');
        }
        return value;
    };
    if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::string(key);
    const int year = digits(0, 4);
    const int month = digits(5, 2);
    const int day = digits(8, 2);
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // ok() rejects days the month lacks, such as 2025-02-30.
    if (year < 0 || month < 0 || day < 0 || !date.ok()) return std::string(key);

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where(locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    icu::UnicodeString pattern =
        U_SUCCESS(status) ? generator->getBestPattern(u"EEEdMMM", status) : icu::UnicodeString(u"EEE d MMM");
    if (U_FAILURE(status)) pattern = u"EEE d MMM";
    // ICU calls do nothing when handed a failed status, so it is cleared before the formatter
    // tries the fallback pattern.
    status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(pattern, where, status);
    if (U_FAILURE(status)) return std::string(key);
    // A calendar day, not an instant: noon of it in GMT, written in GMT.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(u"Etc/GMT"));
    const auto days = std::chrono::sys_days(date).time_since_epoch().count();
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970: 1970-01-02 is day 1, so 86,400 + 43,200 seconds become
    // 129,600,000.
    formatter.format((static_cast<double>(days) * 86400.0 + 43200.0) * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace quillabode
