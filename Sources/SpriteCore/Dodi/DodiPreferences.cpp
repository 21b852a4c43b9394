/*
 * Keeps plan, token budget and custom flag in step, and converts them to and from JSON. The flag
 * decides whether selectPlan replaces the budget or leaves it alone. Setters and decoding accept
 * any number; normalized() brings it into range, on a copy.
 */
#include "Dodi/DodiPreferences.hpp"

namespace quillabode {

DodiPreferences::DodiPreferences(DodiPlan chosenPlan, std::optional<std::int64_t> budget) : plan(chosenPlan) {
    if (budget) {
        fiveHourBudget = *budget;
        // Pro with 44,000 is not custom and follows a later plan change; pro with 50,000 keeps its
        // budget.
        usesCustomBudget = *budget != defaultBudget(plan);
    } else {
        fiveHourBudget = defaultBudget(plan);
        usesCustomBudget = false;
    }
}

DodiPreferences DodiPreferences::normalized() const {
    DodiPreferences value = *this;
    if (fiveHourBudget > 0) {
        // Capping leaves the custom flag as it was, unlike the fallback to the default below.
        value.fiveHourBudget = std::min(fiveHourBudget, maximumBudget);
    } else {
        value.fiveHourBudget = defaultBudget(plan);
        value.usesCustomBudget = false;
    }
    return value;
}

void DodiPreferences::selectPlan(DodiPlan newPlan) {
    plan = newPlan;
    if (!usesCustomBudget) fiveHourBudget = defaultBudget(newPlan);
}

void DodiPreferences::setCustomBudget(std::int64_t tokens) {
    fiveHourBudget = tokens;
    usesCustomBudget = true;
}

void DodiPreferences::resetToPlanDefault() {
    fiveHourBudget = defaultBudget(plan);
    usesCustomBudget = false;
}

OrderedJson DodiPreferences::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["plan"] = std::string(toString(plan));
    json["fiveHourBudget"] = fiveHourBudget;
    json["usesCustomBudget"] = usesCustomBudget;
    return json;
}

std::string DodiPreferences::encoded() const { return toJson().dump(); }

std::optional<DodiPreferences> DodiPreferences::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const Json* planValue = json_read::member(json, "plan");
    const Json* budgetValue = json_read::member(json, "fiveHourBudget");
    if (!planValue || !budgetValue) return std::nullopt;
    const auto planText = json_read::string(*planValue);
    if (!planText) return std::nullopt;
    const auto plan = dodiPlanFromString(*planText);
    const auto budget = json_read::int64(*budgetValue);
    if (!plan || !budget) return std::nullopt;
    // The constructor infers the flag from the budget, and that stands when the key is absent. A
    // stored flag overrides it, so a typed budget that happens to equal the default stays custom
    // after a round trip.
    DodiPreferences value(*plan, *budget);
    if (const Json* flag = json_read::member(json, "usesCustomBudget")) {
        const auto custom = json_read::boolean(*flag);
        // A flag of the wrong type rejects the whole value instead of being ignored.
        if (!custom) return std::nullopt;
        value.usesCustomBudget = *custom;
    }
    return value;
}

std::optional<DodiPreferences> DodiPreferences::decode(std::string_view bytes) {
    const auto json = parseJson(bytes);
    if (!json) return std::nullopt;
    return fromJson(*json);
}

} // namespace quillabode
