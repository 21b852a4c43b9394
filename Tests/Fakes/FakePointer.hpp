#pragma once

// For Velvetmarbles tests: a pointer the test moves, and monitors it can fire.
#include "Platform/Pointer.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace quillabode::testing {

class FakePointer final : public Pointer {
public:
    Point location() const override {
        ++queries;
        if (onQuery) {
            // Runs once: what a window system might report while the pointer is read.
            auto hook = std::move(onQuery);
            onQuery = nullptr;
            hook();
        }
        return position;
    }
    std::unique_ptr<PointerMonitor> monitor(std::function<void()> handler) override {
        auto token = std::make_shared<std::function<void()>>(std::move(handler));
        handlers_.push_back(token);
        ++monitorsInstalled;
        return std::make_unique<Monitor>(token);
    }
    /// Moves the pointer and tells every live monitor.
    void move(Point to) {
        position = to;
        report();
    }
    /// Tells every live monitor, as a window of the application that moved, resized, showed or hid would.
    void report() {
        auto handlers = handlers_;
        for (const auto& weak : handlers)
            if (auto handler = weak.lock(); handler && *handler) (*handler)();
    }
    int liveMonitors() const {
        int count = 0;
        for (const auto& weak : handlers_)
            if (!weak.expired()) ++count;
        return count;
    }

    Point position{-10000, -10000};
    mutable int queries = 0;
    mutable std::function<void()> onQuery;
    int monitorsInstalled = 0;

private:
    struct Monitor final : PointerMonitor {
        explicit Monitor(std::shared_ptr<std::function<void()>> held) : handler(std::move(held)) {}
        std::shared_ptr<std::function<void()>> handler;
    };
    std::vector<std::weak_ptr<std::function<void()>>> handlers_;
};

} // namespace quillabode::testing
