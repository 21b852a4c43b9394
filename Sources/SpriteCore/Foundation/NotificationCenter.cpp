/*
 * Keeps observers in a map by id and calls those whose name matches, one after another, on the
 * poster's own call stack.
 */
#include "Foundation/NotificationCenter.hpp"

#include <vector>

namespace quillabode {

NotificationCenter& NotificationCenter::standard() {
    static NotificationCenter centre;
    return centre;
}

int NotificationCenter::addObserver(std::string name, Observer observer) {
    // Ids only grow and the map is sorted by them, which is what makes observers run in the order
    // they were added.
    const int id = nextID_++;
    observers_.emplace(id, Entry{std::move(name), std::move(observer), nullptr});
    return id;
}

int NotificationCenter::addInfoObserver(std::string name, InfoObserver observer) {
    const int id = nextID_++;
    observers_.emplace(id, Entry{std::move(name), nullptr, std::move(observer)});
    return id;
}

void NotificationCenter::removeObserver(int id) { observers_.erase(id); }

void NotificationCenter::post(std::string_view name) { post(name, Json::object()); }

void NotificationCenter::post(std::string_view name, const Json& info) {
    // Observers may add or remove observers while they run.
    std::vector<int> ids;
    // With the ids collected first, an observer added during the post is not called, and one
    // removed before its turn is skipped.
    for (const auto& [id, entry] : observers_)
        if (entry.name == name) ids.push_back(id);
    for (int id : ids) {
        const auto found = observers_.find(id);
        if (found != observers_.end()) {
            if (found->second.infoObserver) {
                // Runs a copy, because an observer that removes itself would otherwise destroy the
                // function being run.
                auto observer = found->second.infoObserver;
                observer(info);
            } else {
                auto observer = found->second.observer;
                observer();
            }
        }
    }
}

} // namespace quillabode
