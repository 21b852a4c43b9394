/*
 * Stores tasks in a map sorted by due time and then by a running number, and runs them on the
 * thread that calls runDue(), advance() or runUntil(). One mutex guards the map, the time and the
 * number. It is released before a task runs, so a task may itself queue work or read uptime().
 * Queuing a task wakes a thread blocked in waitForDue() or runUntil().
 */
#include "ManualDelayedQueue.hpp"

#include <chrono>

namespace quillabode::testing {

void ManualDelayedQueue::after(double seconds, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // The number breaks ties, so tasks due at the same time run in the order they were queued.
        // At time 500, a delay of 2 gets the key {502, 1} and a following delay of -3 gets {500,
        // 2}.
        tasks_.emplace(std::pair{now_ + (seconds > 0 ? seconds : 0), ++sequence_}, std::move(task));
    }
    queued_.notify_all();
}

double ManualDelayedQueue::uptime() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualDelayedQueue::hasDueLocked() const { return !tasks_.empty() && tasks_.begin()->first.first <= now_; }

std::size_t ManualDelayedQueue::runDue() {
    std::size_t count = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (!hasDueLocked()) return count;
            task = std::move(tasks_.begin()->second);
            tasks_.erase(tasks_.begin());
        }
        task();
        ++count;
    }
}

void ManualDelayedQueue::advance(double seconds) {
    double target = 0;
    {
        std::lock_guard lock(mutex_);
        target = now_ + seconds;
    }
    for (;;) {
        runDue();
        std::lock_guard lock(mutex_);
        if (tasks_.empty() || tasks_.begin()->first.first > target) {
            now_ = target;
            break;
        }
        // Stops at each due time, so a task sees that time in uptime() and its own delays count
        // from there: advance(10) from 500 runs a task at 503, and one it queues with a delay of 4
        // at 507.
        now_ = tasks_.begin()->first.first;
    }
    runDue();
}

bool ManualDelayedQueue::waitForDue(double seconds) {
    std::unique_lock lock(mutex_);
    return queued_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return hasDueLocked(); });
}

bool ManualDelayedQueue::runUntil(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        runDue();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The condition may also turn true outside the queue (a process ending), so look again soon.
        std::unique_lock lock(mutex_);
        queued_.wait_for(lock, std::chrono::milliseconds(20), [this] { return hasDueLocked(); });
    }
}

std::size_t ManualDelayedQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

} // namespace quillabode::testing
