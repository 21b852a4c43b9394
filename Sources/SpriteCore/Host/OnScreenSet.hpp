#pragma once

#include "Foundation/Json.hpp"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

class SettingsStore;

/// The characters on the desktop, in the order they joined it: at most three ids, none empty, none
/// repeated. A swap keeps the position of the character it replaces.
class OnScreenSet {
public:
    static constexpr std::size_t maximum = 3;
    static constexpr const char* persistenceKey = "collection.onScreen";

    OnScreenSet() = default;
    /// Normalises any list: drops empty ids and later repeats, keeps the first three.
    explicit OnScreenSet(const std::vector<std::string>& ids);

    const std::vector<std::string>& ids() const { return ids_; }
    bool isFull() const { return ids_.size() >= maximum; }
    bool isEmpty() const { return ids_.empty(); }
    bool contains(std::string_view id) const;

    /// Appends the id; false (unchanged) for an empty id, one already present, or a full set.
    bool add(const std::string& id);
    /// Whether the id was present; the others keep their order.
    bool remove(std::string_view id);
    /// Puts newID in oldID's place. False when oldID is absent, newID is empty or already elsewhere
    /// in the set; true without change when both are the same id.
    bool swap(std::string_view oldID, const std::string& newID);

    /// The set to bring back at launch: the saved list when there is one (even an empty one), else
    /// the legacy single id, else the fallback; only available ids survive; an empty result gives
    /// the fallback alone when it is available.
    static OnScreenSet restore(const std::optional<std::vector<std::string>>& saved,
                               const std::optional<std::string>& legacy, const std::set<std::string>& available,
                               const std::string& fallback);

    /// Writes the ids as an array of texts under "collection.onScreen".
    void save(SettingsStore& defaults) const;

    /// The encoded form is the bare array of ids.
    Json encode() const;
    /// Normalises the decoded ids; nullopt when the value is not an array of texts.
    static std::optional<OnScreenSet> decode(const Json& value);

    bool operator==(const OnScreenSet&) const = default;

private:
    std::vector<std::string> ids_;
};

} // namespace quillabode
