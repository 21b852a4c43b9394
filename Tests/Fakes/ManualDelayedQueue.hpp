#pragma once

#include "Foundation/DelayedQueue.hpp"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace quillabode::testing {

/// A serial queue run by the test: other threads may queue work at any time, and it runs on the test's
/// thread when the test says so. Time moves only through advance(); sync() runs at once on the caller.
class ManualDelayedQueue final : public DelayedQueue {
public:
    explicit ManualDelayedQueue(double uptime = 500) : now_(uptime) {}

    void async(std::function<void()> task) override { after(0, std::move(task)); }
    void after(double seconds, std::function<void()> task) override;
    void sync(const std::function<void()>& task) override { task(); }
    double uptime() const override;

    /// Runs what is due now, including what those tasks queue for now; returns how many ran.
    std::size_t runDue();
    /// Moves time forward, running every task that falls due, in order of due time.
    void advance(double seconds);
    /// Waits (real time) until a task is due now; false when the seconds passed first.
    bool waitForDue(double seconds = 300);
    /// Runs work from other threads as it comes until the condition holds; false on time-out.
    bool runUntil(const std::function<bool()>& condition, double seconds = 300);
    std::size_t pendingCount() const;

private:
    bool hasDueLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable queued_;
    double now_;
    unsigned long long sequence_ = 0;
    std::map<std::pair<double, unsigned long long>, std::function<void()>> tasks_;
};

} // namespace quillabode::testing
