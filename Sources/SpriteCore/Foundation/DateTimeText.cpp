#include "Foundation/DateTimeText.hpp"

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace quillabode::DateTimeText {

std::string userLocale() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') continue;
        std::string locale(value);
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US";
        return locale;
    }
    return "en_US";
}

std::string mediumDateShortTime(Date at, const TimeZone& zone, const std::string& locale) {
    if (!at.isFinite()) return {};
    // Making a formatter is costly; one per locale and thread is kept.
    thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> formatters;
    auto found = formatters.find(locale);
    if (found == formatters.end()) {
        std::unique_ptr<icu::DateFormat> made(icu::DateFormat::createDateTimeInstance(
            icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(locale.c_str())));
        // The wall time comes from the system's zone data and is handed over as a GMT time: ICU's own
        // zone data can be older than the system's.
        if (made) made->adoptTimeZone(icu::TimeZone::createTimeZone(u"Etc/GMT"));
        found = formatters.emplace(locale, std::move(made)).first;
    }
    if (!found->second) return {};
    const double wall = std::floor(at.unixSeconds()) + zone.secondsFromGMT(at);
    icu::UnicodeString text;
    found->second->format(wall * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace quillabode::DateTimeText
