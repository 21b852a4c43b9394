/*
 * Runs queued tasks one at a time on a thread started by the first async(). The mutex guards the
 * task list and both flags, and the one condition variable serves the loop waiting for work as
 * well as callers waiting for idleness, which is why notifications go to all waiters.
 */
#include "Foundation/SerialQueue.hpp"

#include <chrono>
#include <cmath>
#include <pthread.h>

namespace quillabode {

// The thread starts with the first task: a queue that is never used costs no thread.
SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {}

// Must run on a thread other than the queue's own, because a thread cannot join itself.
SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
        if (!thread_.joinable()) {
            // The new thread blocks in loop() until this scope releases the mutex.
            thread_ = std::thread([this] { loop(); });
            // Thread names are at most 15 bytes.
            ::pthread_setname_np(thread_.native_handle(), label_.substr(0, 15).c_str());
        }
    }
    changed_.notify_all();
}

std::size_t SerialQueue::cancelPending() {
    std::size_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        dropped = tasks_.size();
        tasks_.clear();
    }
    // Emptying the list can make the queue idle, so waitUntilIdle() has to look again.
    changed_.notify_all();
    return dropped;
}

bool SerialQueue::isIdle() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty() && !running_;
}

bool SerialQueue::waitUntilIdle(double seconds) const {
    std::unique_lock lock(mutex_);
    auto idle = [this] { return tasks_.empty() && !running_; };
    if (std::isnan(seconds) || seconds <= 0) return idle();
    // An infinite duration cannot be turned into a deadline, so it gets an untimed wait.
    if (std::isinf(seconds)) {
        changed_.wait(lock, idle);
        return true;
    }
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), idle);
}

void SerialQueue::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = true;
        // Unlocked while the task runs, so the task itself may call async() or cancelPending().
        lock.unlock();
        task();
        // Destroys the captures before running_ is cleared, so they are gone once the queue
        // reports idle, and without the lock, so their destructors may use the queue.
        task = nullptr;
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

std::function<void(std::function<void()>)> postWhileAlive(const std::shared_ptr<SerialQueue>& queue) {
    return [weak = std::weak_ptr<SerialQueue>(queue)](std::function<void()> task) {
        if (auto alive = weak.lock()) alive->async(std::move(task));
    };
}

} // namespace quillabode
