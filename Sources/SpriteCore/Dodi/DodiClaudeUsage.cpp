/*
 * Reads the exact five-hour and weekly figures from the rate-limit JSON and writes usage figures
 * back out as JSON. The five-hour part must be complete and still running or the result is
 * nullopt, whereas a missing weekly part is tolerated.
 */
#include "Dodi/DodiClaudeUsage.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

constexpr double blockSeconds = 18'000;

// A JSON number (never a numeric string) between 0 and 100 inclusive.
std::optional<double> percentage(const Json& object) {
    const auto it = object.find("used_percentage");
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused too.
    if (!(value >= 0 && value <= 100)) return std::nullopt;
    return value;
}

} // namespace

double DodiClaudeUsage::leftPercent() const {
    // Clamping would pass a NaN through, so it is caught first.
    if (std::isnan(usedPercent)) return 100;
    return std::clamp(100 - usedPercent, 0.0, 100.0);
}

std::optional<DodiClaudeUsage> DodiClaudeUsage::exact(std::string_view rateLimitsJSON, Date now) {
    const auto document = parseJson(rateLimitsJSON);
    if (!document || !document->is_object()) return std::nullopt;
    const auto fiveHour = document->find("five_hour");
    if (fiveHour == document->end() || !fiveHour->is_object()) return std::nullopt;
    const auto used = percentage(*fiveHour);
    if (!used) return std::nullopt;
    const auto resets = fiveHour->find("resets_at");
    if (resets == fiveHour->end() || !resets->is_number()) return std::nullopt;
    // Kept as a double: the reset time is outside input and may be any size.
    const Date resetsAt = Date::fromUnix(resets->get<double>());
    // A reset at exactly `now` already counts as past.
    if (!(resetsAt > now) || !resetsAt.isFinite()) return std::nullopt;

    // Stays 0 when the weekly part is absent or malformed. The field is set either way, because
    // isExact() tells exact figures by its presence.
    double weekly = 0;
    const auto sevenDay = document->find("seven_day");
    if (sevenDay != document->end() && sevenDay->is_object()) {
        if (const auto value = percentage(*sevenDay)) weekly = *value;
    }

    DodiClaudeUsage usage;
    // The file gives only the end of the block, so the start is counted back from it: a reset at
    // second 100,000 gives a start at 82,000.
    usage.blockStart = resetsAt - blockSeconds;
    usage.resetsAt = resetsAt;
    usage.usedPercent = *used;
    usage.hasLogs = true;
    usage.weekUsedPercent = weekly;
    return usage;
}

OrderedJson DodiClaudeUsage::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["blockTokens"] = blockTokens;
    json["weekTokens"] = weekTokens;
    // Dates are left out when unset, so a reader must treat these keys as optional.
    if (blockStart) json["blockStart"] = blockStart->secondsSinceReferenceDate;
    if (resetsAt) json["resetsAt"] = resetsAt->secondsSinceReferenceDate;
    json["usedPercent"] = usedPercent;
    json["hasLogs"] = hasLogs;
    if (weekUsedPercent) json["weekUsedPercent"] = *weekUsedPercent;
    return json;
}

} // namespace quillabode
