/*
 * Runs closures one at a time on a single thread that sleeps until the earliest one is due.
 * Callers put tasks into a map ordered by due time and then by sequence number, and the loop takes
 * them from its front. One mutex guards the map, the counter and the stop flag; the condition
 * variable tells the loop that any of them changed.
 */
#include "Foundation/DelayedQueue.hpp"

#include <chrono>
#include <cmath>
#include <future>
#include <pthread.h>

namespace quillabode {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

DelayedSerialQueue::DelayedSerialQueue(std::string label) : label_(std::move(label)) {
    // Linux thread names hold 16 bytes with the terminator, so the label is cut to 15 characters.
    thread_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), label_.substr(0, 15).c_str());
        loop();
    });
}

DelayedSerialQueue::~DelayedSerialQueue() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the loop cannot miss it between its check and its wait.
        stopping_ = true;
        tasks_.clear();
    }
    changed_.notify_all();
    // The last owner may let go from inside one of our own tasks.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void DelayedSerialQueue::async(std::function<void()> task) { after(0, std::move(task)); }

void DelayedSerialQueue::after(double seconds, std::function<void()> task) {
    // A negative, infinite or NaN delay counts as none.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // Immediate tasks keep their order among themselves and run before later delayed ones.
        tasks_.emplace(std::pair{seconds == 0 ? 0.0 : uptime() + seconds, ++sequence_}, std::move(task));
    }
    changed_.notify_all();
}

void DelayedSerialQueue::sync(const std::function<void()>& task) {
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // Capturing by reference works because the caller's frame stays until the promise is set.
        tasks_.emplace(std::pair{0.0, ++sequence_}, [&task, &done] {
            task();
            done.set_value();
        });
    }
    changed_.notify_all();
    finished.wait();
}

double DelayedSerialQueue::uptime() const { return steadySeconds(); }

void DelayedSerialQueue::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) return;
        if (tasks_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const auto first = tasks_.begin();
        const double due = first->first.first;
        const double now = uptime();
        if (due > now) {
            // An earlier task ends this wait early; the loop then looks at the front again.
            changed_.wait_for(lock, std::chrono::duration<double>(due - now));
            continue;
        }
        // Taken out before unlocking and run without the lock, so a task can itself queue more
        // work.
        auto task = std::move(first->second);
        tasks_.erase(first);
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace quillabode
