/*
 * Collects actions from other threads in a queue under a mutex and runs them on the thread that
 * calls runPending() or waitAndRun(). The poster captures a bare pointer to this object, so it
 * must not be called after the object is gone.
 */
#include "PostedActions.hpp"

#include <chrono>

namespace quillabode::testing {

MainThread::Poster PostedActions::poster() {
    return [this](MainThread::Action action) {
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(action));
            // Running actions does not lower this total, so waitForPosted(3) counts those already
            // run.
            ++total_;
        }
        posted_.notify_all();
    };
}

bool PostedActions::waitForPosted(std::size_t count, double seconds) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return total_ >= count; });
}

std::size_t PostedActions::runPending() {
    std::size_t ran = 0;
    for (;;) {
        MainThread::Action action;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return ran;
            action = std::move(pending_.front());
            pending_.pop_front();
        }
        // Runs unlocked, so an action may post another, which this same loop then runs.
        action();
        ++ran;
    }
}

bool PostedActions::waitAndRun(std::size_t count, double seconds) {
    const bool arrived = waitForPosted(count, seconds);
    runPending();
    return arrived;
}

std::size_t PostedActions::postedCount() const {
    std::lock_guard lock(mutex_);
    return total_;
}

} // namespace quillabode::testing
