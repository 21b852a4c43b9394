#pragma once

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

    /// The process's own centre.
    static NotificationCenter& standard();

    /// Returns an id for removeObserver. Observers of one name run in the order they were added.
    int addObserver(std::string name, Observer observer);
    void removeObserver(int id);
    void post(std::string_view name);

private:
    struct Entry {
        std::string name;
        Observer observer;
    };
    std::map<int, Entry> observers_;
    int nextID_ = 1;
};

} // namespace quillabode
