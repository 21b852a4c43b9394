/*
 * Runs ICU regular expressions over UTF-8 text. The constructor compiles the pattern; each
 * operation then converts its text to ICU's UTF-16 string and passes a lambda to withMatcher(),
 * which supplies a new matcher with the time limit set. An ICU error during an operation comes
 * back as nullopt, which callers must keep apart from false or an empty list. A moved-from Regex
 * has no pattern, so it may only be destroyed or assigned to.
 */
#include "Foundation/Regex.hpp"

#include <stdexcept>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace quillabode {

namespace {

icu::UnicodeString toICU(std::string_view text) {
    // Ill-formed UTF-8 does not fail here: ICU substitutes U+FFFD, so replaceAll() can return
    // changed text even where nothing matched.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

Regex::Regex(std::string_view pattern, bool caseInsensitive, int timeLimit) : timeLimit_(timeLimit) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    pattern_.reset(
        icu::RegexPattern::compile(toICU(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, where, status));
    // Throwing here means a constructed Regex holds a pattern, which the operations rely on when
    // they dereference pattern_ unchecked.
    if (U_FAILURE(status) || !pattern_)
        throw std::invalid_argument("regular expression does not compile: " + std::string(pattern));
}

// Defaulted here, where RegexPattern is a complete type; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

namespace {

// Runs `use` with a matcher over `input` (which must outlive it); nullopt when no matcher can be made.
template <typename Result, typename Use>
std::optional<Result> withMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& input, int timeLimit,
                                  Use use) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status) || !matcher) return std::nullopt;
    // ICU takes 0 as no limit and rejects a negative value, in which case the operation gives
    // nullopt.
    matcher->setTimeLimit(timeLimit, status);
    if (U_FAILURE(status)) return std::nullopt;
    return use(*matcher, status);
}

} // namespace

std::optional<bool> Regex::matches(std::string_view text) const {
    const icu::UnicodeString input = toICU(text);
    return withMatcher<bool>(*pattern_, input, timeLimit_, [](icu::RegexMatcher& matcher, UErrorCode& status) {
        const bool found = matcher.matches(status);
        // A search that was cut short also returns false, so only the status tells it from a real
        // non-match.
        return U_FAILURE(status) ? std::nullopt : std::optional<bool>(found);
    });
}

std::optional<bool> Regex::contains(std::string_view text) const {
    const icu::UnicodeString input = toICU(text);
    return withMatcher<bool>(*pattern_, input, timeLimit_, [](icu::RegexMatcher& matcher, UErrorCode& status) {
        const bool found = matcher.find(status);
        return U_FAILURE(status) ? std::nullopt : std::optional<bool>(found);
    });
}

std::optional<std::vector<std::string>> Regex::findAll(std::string_view text) const {
    const icu::UnicodeString input = toICU(text);
    return withMatcher<std::vector<std::string>>(
        *pattern_, input, timeLimit_,
        [](icu::RegexMatcher& matcher, UErrorCode& status) -> std::optional<std::vector<std::string>> {
            std::vector<std::string> found;
            while (matcher.find(status) && U_SUCCESS(status))
                found.push_back(toUTF8(matcher.group(status)));
            // find() ends the loop both when matches run out and when it fails. On failure the
            // matches collected so far are dropped rather than returned as if complete.
            if (U_FAILURE(status)) return std::nullopt;
            return found;
        });
}

std::optional<std::string> Regex::replaceAll(std::string_view text, std::string_view replacement) const {
    const icu::UnicodeString input = toICU(text);
    const icu::UnicodeString with = toICU(replacement);
    return withMatcher<std::string>(*pattern_, input, timeLimit_,
                                    [&](icu::RegexMatcher& matcher, UErrorCode& status) -> std::optional<std::string> {
                                        // Built by hand because ICU's own replaceAll gives "$" and
                                        // "\" a meaning in the replacement. For "a1b22" with \d+
                                        // replaced by "#", the matches at 1–2 and 3–5 append "a",
                                        // "#", "b", "#", and copied ends at 5.
                                        icu::UnicodeString out;
                                        int32_t copied = 0;
                                        while (matcher.find(status) && U_SUCCESS(status)) {
                                            const int32_t start = matcher.start(status);
                                            const int32_t end = matcher.end(status);
                                            if (U_FAILURE(status)) break;
                                            out.append(input, copied, start - copied);
                                            out.append(with);
                                            copied = end;
                                        }
                                        if (U_FAILURE(status)) return std::nullopt;
                                        // The text after the last match; with no match at all,
                                        // copied is still 0 and this is the whole input.
                                        out.append(input, copied, input.length() - copied);
                                        return toUTF8(out);
                                    });
}

} // namespace quillabode
