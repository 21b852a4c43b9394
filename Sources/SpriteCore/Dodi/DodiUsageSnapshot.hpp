#pragma once

#include "Dodi/DodiClaudeUsage.hpp"
#include "Dodi/DodiCodexUsage.hpp"
#include "Dodi/DodiProvider.hpp"
#include "Dodi/DodiSourceState.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Json.hpp"

#include <optional>
#include <string>

namespace quillabode {

/// The result of one refresh of the usage reader.
struct DodiUsageSnapshot {
    /// When the refresh was taken.
    Date at;
    /// The newest Codex figures, if any were ever seen.
    std::optional<DodiCodexUsage> codex;
    DodiClaudeUsage claude;
    /// The reader has not yet caught up with the logs.
    bool isLoading = false;
    DodiSourceState codexSource = DodiSourceState::missing;
    DodiSourceState claudeSource = DodiSourceState::missing;

    /// "Updated just now", "Updated N min ago" or "Updated N h ago", as seen at `now`.
    std::string updatedDescription(Date now) const;
    /// The agent the gauge follows: the ready one with the higher used percent (Codex on a tie).
    std::optional<DodiProvider> mostUsedProvider() const;
    /// The percent left of that agent.
    std::optional<double> displayLeftPercent() const;

    OrderedJson toJson() const;

    bool operator==(const DodiUsageSnapshot&) const = default;
};

} // namespace quillabode
