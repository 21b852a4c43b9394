#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace quillabode {

/// A regular expression in ICU syntax (look-ahead, look-behind, \b, Unicode classes) over UTF-8 text.
/// Compiled once; every operation makes its own matcher, so one Regex may be shared between threads.
/// Each search is bounded by ICU's step-counting time limit, which is the same on every machine: a search
/// that runs past it (or past the backtracking stack) gives nullopt instead of hanging.
class Regex {
public:
    /// Steps of the match engine allowed per search, in ICU's units of about ten thousand steps.
    static constexpr int defaultTimeLimit = 200;

    /// Throws std::invalid_argument when the pattern does not compile.
    explicit Regex(std::string_view pattern, bool caseInsensitive = false, int timeLimit = defaultTimeLimit);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    /// Whether the whole text matches; nullopt on a time-out.
    std::optional<bool> matches(std::string_view text) const;
    /// Whether some part of the text matches; nullopt on a time-out.
    std::optional<bool> contains(std::string_view text) const;
    /// Every non-overlapping match, left to right; nullopt on a time-out.
    std::optional<std::vector<std::string>> findAll(std::string_view text) const;
    /// Every non-overlapping match replaced by `replacement`, taken literally ("$" and "\" are plain);
    /// nullopt on a time-out.
    std::optional<std::string> replaceAll(std::string_view text, std::string_view replacement) const;

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
    int timeLimit_;
};

} // namespace quillabode
