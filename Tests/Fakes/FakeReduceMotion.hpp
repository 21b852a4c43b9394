#pragma once

// For Velvetmarbles tests: the desktop's Reduce Motion as a flag the test sets.
#include "Platform/ReduceMotion.hpp"

#include <map>
#include <vector>

namespace quillabode::testing {

class FakeReduceMotion final : public ReduceMotion {
public:
    bool isOn() const override { return on; }
    std::size_t addObserver(Observer observer) override {
        observers_.emplace(next_, std::move(observer));
        return next_++;
    }
    void removeObserver(std::size_t id) override { observers_.erase(id); }

    /// Sets the flag and tells every observer, as the desktop does.
    void set(bool value) {
        on = value;
        std::vector<Observer> current;
        for (const auto& [id, observer] : observers_)
            current.push_back(observer);
        for (const auto& observer : current)
            observer();
    }
    std::size_t observerCount() const { return observers_.size(); }

    bool on = false;

private:
    std::map<std::size_t, Observer> observers_;
    std::size_t next_ = 1;
};

} // namespace quillabode::testing
