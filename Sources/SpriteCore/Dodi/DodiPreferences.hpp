#pragma once

#include "Dodi/DodiPlan.hpp"
#include "Foundation/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// The user's budget settings for the Claude estimate.
struct DodiPreferences {
    DodiPlan plan = DodiPlan::pro;
    /// Tokens allowed in one five-hour block.
    std::int64_t fiveHourBudget = 44'000;
    /// True when the user typed a budget instead of the plan's default.
    bool usesCustomBudget = false;

    /// The largest budget a value keeps.
    static constexpr std::int64_t maximumBudget = 1'000'000'000;

    DodiPreferences() = default;
    /// Without a budget, the plan's default; with one, that budget, custom when it differs from the default.
    DodiPreferences(DodiPlan plan, std::optional<std::int64_t> fiveHourBudget);

    /// Plan pro, 44,000 tokens, not custom.
    static DodiPreferences defaultValue() { return DodiPreferences(); }

    /// A positive budget capped at 1,000,000,000; a budget of 0 or less becomes the plan's default.
    DodiPreferences normalized() const;
    /// Changes the plan; a budget that is not custom follows the new plan's default.
    void selectPlan(DodiPlan newPlan);
    void setCustomBudget(std::int64_t tokens);
    void resetToPlanDefault();

    /// {"plan":…,"fiveHourBudget":…,"usesCustomBudget":…} in that order.
    OrderedJson toJson() const;
    std::string encoded() const;
    /// Nullopt for a missing plan or budget, a wrong type or an unknown plan; unknown keys are ignored.
    static std::optional<DodiPreferences> fromJson(const Json& json);
    static std::optional<DodiPreferences> decode(std::string_view bytes);

    bool operator==(const DodiPreferences&) const = default;
};

} // namespace quillabode
