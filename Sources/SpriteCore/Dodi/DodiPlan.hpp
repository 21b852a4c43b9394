#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillabode {

/// The user's subscription plan, in the order the plan picker lists them.
enum class DodiPlan { pro, max5x, max20x };

inline constexpr std::array<DodiPlan, 3> allDodiPlans{DodiPlan::pro, DodiPlan::max5x, DodiPlan::max20x};

std::string_view toString(DodiPlan plan);
std::optional<DodiPlan> dodiPlanFromString(std::string_view raw);
/// "Pro", "Max 5x", "Max 20x".
std::string_view title(DodiPlan plan);
/// Tokens per five-hour block the plan allows by default.
std::int64_t defaultBudget(DodiPlan plan);

} // namespace quillabode
