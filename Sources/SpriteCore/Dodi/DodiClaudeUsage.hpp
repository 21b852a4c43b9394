#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/Json.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillabode {

/// The Claude Code figures: estimated from the logs, or exact from the rate-limit file.
struct DodiClaudeUsage {
    /// Tokens counted in the current five-hour block (0 for exact figures).
    std::int64_t blockTokens = 0;
    /// Tokens counted since the start of the week (0 for exact figures).
    std::int64_t weekTokens = 0;
    std::optional<Date> blockStart;
    std::optional<Date> resetsAt;
    /// Percent of the five-hour limit used; an estimate may exceed 100.
    double usedPercent = 0;
    /// Usage data exists: records in the logs, or exact figures.
    bool hasLogs = false;
    /// Percent of the weekly limit used; only exact figures carry it.
    std::optional<double> weekUsedPercent;

    static DodiClaudeUsage empty() { return DodiClaudeUsage(); }

    /// 100 minus the used percent, within 0...100; 100 for a used percent that is not a number.
    double leftPercent() const;
    bool isExact() const { return weekUsedPercent.has_value(); }

    /// The exact figures in the bytes of "claude-rate-limits.json", or nullopt when the file is not JSON,
    /// has the wrong shape, is out of range, or its five-hour window has already reset at `now`.
    static std::optional<DodiClaudeUsage> exact(std::string_view rateLimitsJSON, Date now);

    OrderedJson toJson() const;

    bool operator==(const DodiClaudeUsage&) const = default;
};

} // namespace quillabode
