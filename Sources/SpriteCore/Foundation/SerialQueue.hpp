#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quillabode {

/// A named background thread that runs tasks one after another, in the order they were queued.
/// Results go back to the main thread through MainThread::post (or an injected poster).
class SerialQueue {
public:
    /// The label names the thread (the first 15 bytes show in ps and debuggers).
    explicit SerialQueue(std::string label);
    /// Drops the tasks that have not started and waits for the running one to end.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    void async(std::function<void()> task);
    /// Drops the tasks that have not started yet; returns how many were dropped.
    std::size_t cancelPending();
    /// No task queued or running.
    bool isIdle() const;
    /// Waits until no task is queued or running; false when the seconds passed first.
    bool waitUntilIdle(double seconds) const;

private:
    void loop();

    std::string label_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

/// A poster that hands each task to the queue while the queue still exists and drops it once the queue is
/// gone, so a late caller (a timer, another thread) never keeps the queue alive or touches a destroyed one.
std::function<void(std::function<void()>)> postWhileAlive(const std::shared_ptr<SerialQueue>& queue);

} // namespace quillabode
