#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/Json.hpp"

#include <optional>
#include <string>

namespace quillabode {

/// Codex's own account of its rate-limit window, as its session logs report it.
struct DodiCodexUsage {
    /// Percent of the primary window's limit used.
    double usedPercent = 0;
    double windowMinutes = 0;
    std::optional<Date> resetsAt;
    std::optional<std::string> planType;
    /// The time of the log event the figures come from.
    Date observedAt;

    /// 100 minus the used percent, within 0...100; 100 for a used percent that is not a number.
    double leftPercent() const;
    /// True once the window the figures describe has reset; figures without a reset time never are.
    bool isStale(Date at) const;

    /// The cache's form; dates as seconds since 2001-01-01, absent optionals left out.
    OrderedJson toJson() const;
    static std::optional<DodiCodexUsage> fromJson(const Json& json);

    bool operator==(const DodiCodexUsage&) const = default;
};

} // namespace quillabode
