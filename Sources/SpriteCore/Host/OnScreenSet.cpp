/*
 * Keeps a short ordered list of unique, non-empty ids and converts it to and from settings and
 * JSON. Lists from outside pass through the vector constructor, which enforces the limits, while
 * add and swap refuse changes that would break them.
 */
#include "Host/OnScreenSet.hpp"

#include "Foundation/SettingsStore.hpp"

#include <algorithm>

namespace quillabode {

OnScreenSet::OnScreenSet(const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        if (ids_.size() == maximum) break;
        if (id.empty() || contains(id)) continue;
        ids_.push_back(id);
    }
}

bool OnScreenSet::contains(std::string_view id) const { return std::find(ids_.begin(), ids_.end(), id) != ids_.end(); }

bool OnScreenSet::add(const std::string& id) {
    if (id.empty() || contains(id) || isFull()) return false;
    ids_.push_back(id);
    return true;
}

bool OnScreenSet::remove(std::string_view id) {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end()) return false;
    ids_.erase(found);
    return true;
}

bool OnScreenSet::swap(std::string_view oldID, const std::string& newID) {
    const auto found = std::find(ids_.begin(), ids_.end(), oldID);
    if (found == ids_.end() || newID.empty()) return false;
    // Must precede the contains test, which would find the id itself and report a failure.
    if (newID == oldID) return true;
    if (contains(newID)) return false;
    *found = newID;
    return true;
}

OnScreenSet OnScreenSet::restore(const std::optional<std::vector<std::string>>& saved,
                                 const std::optional<std::string>& legacy, const std::set<std::string>& available,
                                 const std::string& fallback) {
    // A saved list wins even when empty; the legacy id and the fallback count only when no list
    // was saved.
    const std::vector<std::string> candidates = saved ? *saved : std::vector<std::string>{legacy.value_or(fallback)};
    std::vector<std::string> kept;
    // Filtering comes before the limit of three, so unavailable ids take no place: saved x, a, b,
    // c without x available gives a, b, c.
    for (const auto& id : candidates)
        if (available.count(id) != 0) kept.push_back(id);
    OnScreenSet result(kept);
    if (!result.isEmpty()) return result;
    if (available.count(fallback) != 0) return OnScreenSet({fallback});
    return OnScreenSet();
}

void OnScreenSet::save(SettingsStore& defaults) const { defaults.setStringArray(persistenceKey, ids_); }

Json OnScreenSet::encode() const { return Json(ids_); }

std::optional<OnScreenSet> OnScreenSet::decode(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& element : value) {
        // One element that is not a text rejects the whole array, whereas repeats, empty ids and
        // extra ids are merely dropped by the constructor.
        if (!element.is_string()) return std::nullopt;
        ids.push_back(element.get<std::string>());
    }
    return OnScreenSet(ids);
}

} // namespace quillabode
