/*
 * Maps each plan to its identifier, display title and default token budget.
 */
#include "Dodi/DodiPlan.hpp"

namespace quillabode {

// Preferences save these strings, so renaming one makes settings saved under the old name fail to
// decode.
std::string_view toString(DodiPlan plan) {
    switch (plan) {
    case DodiPlan::pro: return "pro";
    case DodiPlan::max5x: return "max5x";
    case DodiPlan::max20x: return "max20x";
    }
    // Reached only by a value outside the enum, treated as pro here and below.
    return "pro";
}

std::optional<DodiPlan> dodiPlanFromString(std::string_view raw) {
    for (auto plan : allDodiPlans) {
        if (toString(plan) == raw) return plan;
    }
    return std::nullopt;
}

std::string_view title(DodiPlan plan) {
    switch (plan) {
    case DodiPlan::pro: return "Pro";
    case DodiPlan::max5x: return "Max 5x";
    case DodiPlan::max20x: return "Max 20x";
    }
    return "Pro";
}

std::int64_t defaultBudget(DodiPlan plan) {
    switch (plan) {
    case DodiPlan::pro: return 44'000;
    case DodiPlan::max5x: return 220'000;
    case DodiPlan::max20x: return 880'000;
    }
    return 44'000;
}

} // namespace quillabode
