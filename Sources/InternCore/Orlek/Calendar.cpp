#include "Orlek/Calendar.hpp"

#include <cstdio>
#include <map>
#include <memory>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace quillabode::orlek {

const TimeZone& internZone() {
    // India has kept +05:30 without daylight saving since 1945, so a fixed offset is a faithful stand-in.
    static const TimeZone zone = TimeZone::named("Asia/Kolkata").value_or(*TimeZone::fixed(19800));
    return zone;
}

std::optional<CivilDate> parseDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](std::size_t from, std::size_t count) -> std::optional<unsigned> {
        unsigned value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return value;
    };
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    if (!year || !month || !day || *year < 1 || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    // Round trip through the day count, so 30 February is refused rather than rolled over.
    const CivilDate date{*year, *month, *day};
    if (civilFromDays(daysFromCivil(date.year, date.month, date.day)) != date) return std::nullopt;
    return date;
}

std::string formatDay(const CivilDate& day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", day.year, day.month, day.day);
    return text;
}

namespace {

// Making a formatter loads locale data; each thread keeps its own, as formatting is not thread-safe.
icu::SimpleDateFormat* englishFormat(const char* pattern) {
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formats;
    auto& format = formats[pattern];
    if (format) return format.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale british("en_GB");
    auto made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), british, status);
    auto* calendar = new icu::GregorianCalendar(icu::TimeZone::getGMT()->clone(), british, status);
    // Proleptic, as our day arithmetic is: no switch to the Julian calendar in 1582.
    calendar->setGregorianChange(-1.0e300, status);
    // The fields are already local: they are formatted as GMT so ICU shifts nothing.
    made->adoptCalendar(calendar);
    if (U_FAILURE(status)) return nullptr;
    format = std::move(made);
    return format.get();
}

} // namespace

std::string formatEnglish(const char* pattern, const LocalDateTime& fields) {
    icu::SimpleDateFormat* format = englishFormat(pattern);
    if (!format) return {};
    const double days = static_cast<double>(daysFromCivil(fields.year, fields.month, fields.day));
    const double seconds = days * 86400.0 + fields.hour * 3600.0 + fields.minute * 60.0 + fields.second;
    icu::UnicodeString text;
    format->format(seconds * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace quillabode::orlek
