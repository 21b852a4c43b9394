/*
 * Builds the meter's two text rows from a usage snapshot. rows() chooses the wording from each
 * agent's source state and fills in figures through number, count and reset, while accessibility()
 * reads out the same rows. ICU formats numbers and dates for the locale and zone in Formatting.
 * Where that fails, "Unavailable" takes the place of the figure and the rest of the row stands.
 */
#include "Dodi/DodiPresentation.hpp"

#include "Foundation/TimeZone.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillabode::DodiPresentation {

namespace {

constexpr const char* unavailable = "Unavailable";
constexpr const char* ellipsis = "Reading\xE2\x80\xA6";
constexpr const char* dot = " \xC2\xB7 ";
constexpr const char* claudeWindow = "5-hour block \xC2\xB7 estimate";
constexpr const char* waiting = "Waiting for token count";

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// NaN is caught first because clamp would pass it through; it counts as nothing used. Use beyond
// the limit, such as 130, leaves 0 and not a negative figure.
double left(double used) {
    if (std::isnan(used)) return 100;
    return std::clamp(100 - used, 0.0, 100.0);
}

// An unknown identifier does not give null: ICU returns its unknown zone, which behaves as GMT.
std::unique_ptr<icu::TimeZone> zoneFor(const Formatting& formatting) {
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(formatting.timeZone)));
}

// A null format is allowed, so callers can pass on a failed creation unchecked. The format takes
// ownership of the zone, hence release(), and ICU expects milliseconds where Date gives seconds.
std::string formatDate(Date date, icu::DateFormat* format, const Formatting& formatting) {
    if (!format || !date.isFinite()) return unavailable;
    format->adoptTimeZone(zoneFor(formatting).release());
    icu::UnicodeString text;
    format->format(date.unixSeconds() * 1000.0, text);
    return text.isEmpty() ? unavailable : utf8(text);
}

} // namespace

std::string Row::accessible() const { return name + ", " + value + ", " + usage + ", " + window; }

// Compares the very texts rows() writes, so rewording one there must be repeated here. Claude's
// row says "Partial logs", Codex's "Partial log".
bool Row::needsAttention() const {
    return value == "Logs unavailable" || value == "Partial logs" || value == "Partial log";
}

Formatting Formatting::current() {
    return Formatting{icu::Locale::getDefault().getName(), TimeZone::current().identifier()};
}

// The digit limit is a maximum, so 50 stays "50" even with one digit allowed. Ties go to the even
// neighbour: 12.25 at one digit gives 12.2 in an English locale.
std::string number(double value, int maximumFractionDigits, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(locale.c_str()))
                               .grouping(UNUM_GROUPING_OFF)
                               .precision(icu::number::Precision::maxFraction(maximumFractionDigits))
                               .roundingMode(UNUM_ROUND_HALFEVEN)
                               .formatDouble(value, status);
    if (U_FAILURE(status)) return unavailable;
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status) || text.isEmpty()) return unavailable;
    return utf8(text);
}

std::string count(std::int64_t value, const std::string& locale) {
    const double v = static_cast<double>(value);
    // Taken from the double, since the absolute value of the smallest int64 would overflow.
    const double magnitude = std::fabs(v);
    double scaled = v;
    const char* suffix = "";
    if (magnitude >= 1e9) {
        scaled = v / 1e9;
        suffix = "B";
    } else if (magnitude >= 1e6) {
        scaled = v / 1e6;
        suffix = "M";
    } else if (magnitude >= 1e3) {
        scaled = v / 1e3;
        suffix = "k";
    }
    // One decimal is kept only below ten units of a suffix: 2,340 scales to 2.34 and gives 2.3k,
    // while 23,400 scales to 23.4 and gives 23k. Without a suffix the count is whole already.
    const int digits = (*suffix != '\0' && std::fabs(scaled) < 10) ? 1 : 0;
    return number(scaled, digits, locale) + suffix;
}

std::string reset(std::optional<Date> date, const Formatting& formatting) {
    if (!date) return unavailable;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(formatting.locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return unavailable;
    // The skeleton only names the wanted fields; the generator orders them for the locale, and "j"
    // picks its usual 12- or 24-hour clock.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("dMMMjmm"), status);
    if (U_FAILURE(status)) return unavailable;
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return unavailable;
    return formatDate(*date, &format, formatting);
}

std::string shortReset(std::optional<Date> date, const Formatting& formatting) {
    if (!date) return unavailable;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale(formatting.locale.c_str())));
    return formatDate(*date, format.get(), formatting);
}

// Without a snapshot both rows read as loading. Claude's row is chosen by source state alone at
// first, Codex's by whether figures exist and then by state, so figures already known can still
// appear beside a read problem.
std::array<Row, 2> rows(const std::optional<DodiUsageSnapshot>& snapshot, const Formatting& formatting) {
    if (!snapshot) {
        return {Row{"Claude", ellipsis, "Local usage logs", claudeWindow},
                Row{"Codex", ellipsis, "Local rate limits", waiting}};
    }
    const std::string& locale = formatting.locale;
    const auto percent = [&](double value, int digits) { return number(value, digits, locale) + "%"; };

    Row claude{"Claude", "", "", ""};
    const DodiClaudeUsage& usage = snapshot->claude;
    std::string window = claudeWindow;
    // Built before the switch because the partial and unreadable rows show it too. With logs but
    // no reset time, the text says that no block is active.
    if (usage.hasLogs) {
        window = percent(usage.usedPercent, 1) +
                 (usage.resetsAt ? " used" + std::string(dot) + "reset \xE2\x89\x88" + reset(usage.resetsAt, formatting)
                                 : " used" + std::string(dot) + "no active block");
    }
    switch (snapshot->claudeSource) {
    case DodiSourceState::partial: claude = {"Claude", "Partial logs", "Read .claude/projects", window}; break;
    case DodiSourceState::unreadable: claude = {"Claude", "Logs unavailable", "Read .claude/projects", window}; break;
    case DodiSourceState::loading:
        // Uses the plain window text, even if the snapshot already holds logs.
        claude = {"Claude", ellipsis, "Reading local history\xE2\x80\xA6", claudeWindow};
        break;
    case DodiSourceState::ready:
    case DodiSourceState::missing:
        // Both states end up here, so hasLogs, not the state, decides whether figures are shown.
        if (!usage.hasLogs) {
            claude = {"Claude", "No usage logs", "Use Claude Code to log usage", claudeWindow};
        } else {
            claude = {"Claude", percent(left(usage.usedPercent), 1) + " left" + dot + "estimate",
                      "5h " + count(usage.blockTokens, locale) + dot + "week " + count(usage.weekTokens, locale) +
                          " tokens",
                      window};
        }
        break;
    }

    Row codex{"Codex", "", "", ""};
    if (!snapshot->codex) {
        switch (snapshot->codexSource) {
        case DodiSourceState::unreadable: codex = {"Codex", "Logs unavailable", "Read .codex/sessions", waiting}; break;
        case DodiSourceState::partial: codex = {"Codex", "Partial log", "Read .codex/sessions", waiting}; break;
        case DodiSourceState::loading: codex = {"Codex", ellipsis, "Use Codex to record a limit", waiting}; break;
        case DodiSourceState::ready:
        case DodiSourceState::missing:
            codex = {"Codex", "No limit logged", "Use Codex to record a limit", waiting};
            break;
        }
    } else {
        const DodiCodexUsage& figures = *snapshot->codex;
        // The reset moment itself already counts as expired. Only the ready and missing states use
        // this: the value becomes "Awaiting update", while the usage text keeps the logged
        // figures.
        const bool expired = figures.resetsAt && snapshot->at >= *figures.resetsAt;
        const std::string codexWindow =
            number(figures.windowMinutes, 3, locale) + " min" + dot + "reset " + reset(figures.resetsAt, formatting);
        // Only the part left is clamped: 104.5 used reads as 104.5% used and 0% left.
        const std::string used =
            percent(figures.usedPercent, 3) + " used" + dot + percent(left(figures.usedPercent), 3) + " left";
        switch (snapshot->codexSource) {
        case DodiSourceState::partial: codex = {"Codex", "Partial log", "Read .codex/sessions", codexWindow}; break;
        case DodiSourceState::unreadable:
            codex = {"Codex", "Logs unavailable", "Read .codex/sessions", codexWindow};
            break;
        case DodiSourceState::loading: codex = {"Codex", ellipsis, used, codexWindow}; break;
        case DodiSourceState::ready:
        case DodiSourceState::missing:
            codex = {"Codex", expired ? "Awaiting update" : percent(left(figures.usedPercent), 3) + " left", used,
                     codexWindow};
            break;
        }
    }
    return {claude, codex};
}

std::string accessibility(const std::optional<DodiUsageSnapshot>& snapshot, const Formatting& formatting) {
    const auto both = rows(snapshot, formatting);
    return both[0].accessible() + ". " + both[1].accessible();
}

} // namespace quillabode::DodiPresentation
