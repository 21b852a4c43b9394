/*
 * Derives what the gauge shows from one snapshot: its age in words, the agent to follow and the
 * percent that agent has left. displayLeftPercent() builds on the choice made by
 * mostUsedProvider().
 */
#include "Dodi/DodiUsageSnapshot.hpp"

#include <cmath>

namespace quillabode {

std::string DodiUsageSnapshot::updatedDescription(Date now) const {
    const double elapsed = now - at;
    // Written as a negation so that NaN, like a time before the snapshot, reads as just now. Whole
    // units are cut off: 150 seconds give 2 min.
    if (!(elapsed >= 60)) return "Updated just now";
    if (elapsed < 3'600) return "Updated " + std::to_string(static_cast<long long>(elapsed / 60)) + " min ago";
    // Capped only so that an absurd clock cannot overflow the conversion.
    const double hours = std::min(std::trunc(elapsed / 3'600), 9.0e15);
    return "Updated " + std::to_string(static_cast<long long>(hours)) + " h ago";
}

std::optional<DodiProvider> DodiUsageSnapshot::mostUsedProvider() const {
    // Staleness is judged at the snapshot's own time, so the choice does not shift as the snapshot
    // ages.
    const bool codexCandidate =
        codexSource == DodiSourceState::ready && codex && !codex->isStale(at) && std::isfinite(codex->usedPercent);
    const bool claudeCandidate = claude.hasLogs && claudeSource == DodiSourceState::ready;
    if (codexCandidate && claudeCandidate) {
        return claude.usedPercent > codex->usedPercent ? DodiProvider::claude : DodiProvider::codex;
    }
    if (codexCandidate) return DodiProvider::codex;
    if (claudeCandidate) return DodiProvider::claude;
    return std::nullopt;
}

std::optional<double> DodiUsageSnapshot::displayLeftPercent() const {
    const auto provider = mostUsedProvider();
    if (!provider) return std::nullopt;
    // Codex is chosen only when its figures are present, so the dereference holds.
    return *provider == DodiProvider::codex ? codex->leftPercent() : claude.leftPercent();
}

OrderedJson DodiUsageSnapshot::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["at"] = at.secondsSinceReferenceDate;
    // Absent figures leave the key out instead of writing null.
    if (codex) json["codex"] = codex->toJson();
    json["claude"] = claude.toJson();
    json["isLoading"] = isLoading;
    json["codexSource"] = std::string(toString(codexSource));
    json["claudeSource"] = std::string(toString(claudeSource));
    return json;
}

} // namespace quillabode
