/*
 * Converts the Codex rate-limit figures to and from their cached JSON form and derives the share
 * left and whether the window has passed. toJson() and fromJson() must agree on key names and on
 * dates being seconds since the reference date, or cached figures are lost.
 */
#include "Dodi/DodiCodexUsage.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

double DodiCodexUsage::leftPercent() const {
    if (std::isnan(usedPercent)) return 100;
    return std::clamp(100 - usedPercent, 0.0, 100.0);
}

// The reset moment itself counts as stale.
bool DodiCodexUsage::isStale(Date at) const { return resetsAt && at >= *resetsAt; }

OrderedJson DodiCodexUsage::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["usedPercent"] = usedPercent;
    json["windowMinutes"] = windowMinutes;
    if (resetsAt) json["resetsAt"] = resetsAt->secondsSinceReferenceDate;
    if (planType) json["planType"] = *planType;
    json["observedAt"] = observedAt.secondsSinceReferenceDate;
    return json;
}

std::optional<DodiCodexUsage> DodiCodexUsage::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    DodiCodexUsage value;
    const Json* used = json_read::member(json, "usedPercent");
    const Json* window = json_read::member(json, "windowMinutes");
    const Json* observed = json_read::member(json, "observedAt");
    // These three are written unconditionally by toJson(), so a cache without one of them is
    // rejected as a whole.
    if (!used || !window || !observed) return std::nullopt;
    const auto usedNumber = json_read::number(*used);
    const auto windowNumber = json_read::number(*window);
    const auto observedNumber = json_read::number(*observed);
    if (!usedNumber || !windowNumber || !observedNumber) return std::nullopt;
    value.usedPercent = *usedNumber;
    value.windowMinutes = *windowNumber;
    value.observedAt = Date{*observedNumber};
    // Optional keys may be missing, but one that is present with the wrong type voids the whole
    // record instead of being dropped.
    if (const Json* resets = json_read::member(json, "resetsAt")) {
        const auto number = json_read::number(*resets);
        if (!number) return std::nullopt;
        value.resetsAt = Date{*number};
    }
    if (const Json* plan = json_read::member(json, "planType")) {
        auto text = json_read::string(*plan);
        if (!text) return std::nullopt;
        value.planType = std::move(*text);
    }
    return value;
}

} // namespace quillabode
