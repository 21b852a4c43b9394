/*
 * Stands in for the desktop's active window and for the application's activity, with the test
 * firing the events. Both fakes keep handlers in a map under an increasing id and call those whose
 * kind matches the fired one. Window state is plain fields that the queries read back, so setting
 * a field takes effect at once but notifies nobody; switchTo() sets the window and then fires.
 */
#pragma once

#include "Platform/ActiveWindows.hpp"
#include "Platform/ApplicationActivity.hpp"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace quillabode::testing {

/// A desktop whose active window the test sets; activations are recorded and become the active window.
class FakeActiveWindows final : public ActiveWindows {
public:
    bool isAvailable = true;
    std::optional<ActiveWindow> current;
    /// Windows that no longer exist.
    std::set<std::uint32_t> closed;
    std::vector<ActiveWindow> activations;

    bool available() const override { return isAvailable; }
    std::optional<ActiveWindow> active() const override { return current; }
    bool alive(const ActiveWindow& window) const override { return !closed.count(window.window); }
    // Notifies no observer, so a test that needs the change heard fires it as well.
    void activate(const ActiveWindow& window) override {
        activations.push_back(window);
        current = window;
    }
    int observe(Change change, std::function<void()> handler) override {
        observers_.emplace(next_, std::make_pair(change, std::move(handler)));
        return next_++;
    }
    void removeObserver(int id) override { observers_.erase(id); }

    /// Another window takes the keyboard, and the observers hear of it.
    void switchTo(std::optional<ActiveWindow> window) {
        current = window;
        fire(Change::activeWindow);
    }
    void fire(Change change) {
        // Handlers may add or remove observers while this runs, so the loop walks a copy. The
        // lookup in the live map skips one removed by an earlier handler, and one added meanwhile
        // waits for the next fire.
        auto observers = observers_;
        for (auto& [id, entry] : observers)
            if (entry.first == change && observers_.count(id)) entry.second();
    }
    std::size_t observerCount() const { return observers_.size(); }

private:
    std::map<int, std::pair<Change, std::function<void()>>> observers_;
    int next_ = 1;
};

/// The application's activity, fired by the test.
class FakeApplicationActivity final : public ApplicationActivity {
public:
    int observe(Event event, std::function<void()> handler) override {
        observers_.emplace(next_, std::make_pair(event, std::move(handler)));
        return next_++;
    }
    void removeObserver(int id) override { observers_.erase(id); }
    void fire(Event event) {
        // Copied so that handlers can change the map: if handler 1 removes observer 2, the copy
        // still holds 2 but the lookup leaves it uncalled.
        auto observers = observers_;
        for (auto& [id, entry] : observers)
            if (entry.first == event && observers_.count(id)) entry.second();
    }
    std::size_t observerCount() const { return observers_.size(); }

private:
    std::map<int, std::pair<Event, std::function<void()>>> observers_;
    int next_ = 1;
};

} // namespace quillabode::testing
