#pragma once

#include "Foundation/Json.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quillabode {

/// Named in-process notifications ("ZozedFocusModeChanged", "Quillabode.ClockPreferencesChanged"):
/// a poster does not know who listens. Main thread only; never bridged to another process.
class NotificationCenter {
public:
    using Observer = std::function<void()>;
    /// Hears a notification together with its info, an object (empty when the poster gave none).
    using InfoObserver = std::function<void(const Json& info)>;

    /// The process's own centre.
    static NotificationCenter& standard();

    /// Returns an id for removeObserver. Observers of one name run in the order they were added.
    int addObserver(std::string name, Observer observer);
    int addInfoObserver(std::string name, InfoObserver observer);
    void removeObserver(int id);
    void post(std::string_view name);
    void post(std::string_view name, const Json& info);

private:
    struct Entry {
        std::string name;
        Observer observer;
        InfoObserver infoObserver;
    };
    std::map<int, Entry> observers_;
    int nextID_ = 1;
};

} // namespace quillabode
