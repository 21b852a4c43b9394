#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace quillabode {

/// A serial queue that can also run work later: tasks run one after another on one thread, delayed tasks
/// when their time on the monotonic clock has come.
class DelayedQueue {
public:
    virtual ~DelayedQueue() = default;
    virtual void async(std::function<void()> task) = 0;
    virtual void after(double seconds, std::function<void()> task) = 0;
    /// Runs the task on the queue and waits for it. Never call it from the queue itself.
    virtual void sync(const std::function<void()>& task) = 0;
    /// Seconds on the queue's monotonic clock.
    virtual double uptime() const = 0;
};

/// The real one: a named thread and the steady clock.
class DelayedSerialQueue final : public DelayedQueue {
public:
    explicit DelayedSerialQueue(std::string label);
    /// Drops what has not started and waits for the running task.
    ~DelayedSerialQueue() override;
    DelayedSerialQueue(const DelayedSerialQueue&) = delete;
    DelayedSerialQueue& operator=(const DelayedSerialQueue&) = delete;

    void async(std::function<void()> task) override;
    void after(double seconds, std::function<void()> task) override;
    void sync(const std::function<void()>& task) override;
    double uptime() const override;

private:
    void loop();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Due time and sequence keep equal times in the order they were queued.
    std::map<std::pair<double, unsigned long long>, std::function<void()>> tasks_;
    unsigned long long sequence_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace quillabode
