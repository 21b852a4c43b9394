#pragma once

#include "Foundation/MainThread.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace quillabode::testing {

/// A main thread for tests: background work posts here, and the test runs the posted actions on its
/// own thread when it chooses.
class PostedActions {
public:
    MainThread::Poster poster();

    /// Waits until at least `count` actions have been posted since the start (or `seconds` passed: a limit
    /// for a hang, which a machine with every core busy does not reach);
    /// true when they have.
    bool waitForPosted(std::size_t count, double seconds = 300);
    /// Runs the actions posted so far, in order; returns how many ran.
    std::size_t runPending();
    /// Waits for `count` posts in total and runs everything pending.
    bool waitAndRun(std::size_t count, double seconds = 300);
    std::size_t postedCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<MainThread::Action> pending_;
    std::size_t total_ = 0;
};

} // namespace quillabode::testing
