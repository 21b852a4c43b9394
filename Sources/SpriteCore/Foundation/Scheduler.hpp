#pragma once

#include <functional>
#include <memory>

namespace quillabode {

/// What a scheduler keeps for one pending item; the handle below talks to it.
class ScheduledToken {
public:
    virtual ~ScheduledToken() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

/// A pending delayed or repeating item. Destroying the handle cancels the item, so an owner that
/// goes away never gets a late call.
class Scheduled {
public:
    Scheduled() = default;
    explicit Scheduled(std::unique_ptr<ScheduledToken> token) : token_(std::move(token)) {}
    Scheduled(Scheduled&&) noexcept = default;
    Scheduled& operator=(Scheduled&& other) noexcept {
        if (this != &other) {
            cancel();
            token_ = std::move(other.token_);
        }
        return *this;
    }
    ~Scheduled() { cancel(); }

    void cancel() {
        if (token_) token_->cancel();
        token_.reset();
    }
    /// True while a delayed item has not run yet, or a repeating item has not been cancelled.
    bool isActive() const { return token_ && token_->isActive(); }

private:
    std::unique_ptr<ScheduledToken> token_;
};

enum class TimerPrecision {
    /// May be coalesced by the system; for ticks of a second and more.
    coarse,
    /// For animations at 30 or 60 frames a second; used only while something animates.
    precise,
};

/// Timers on the main thread.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    /// Runs the action once, after the delay in seconds.
    virtual Scheduled after(double seconds, std::function<void()> action) = 0;
    /// Runs the action every interval until the handle is cancelled or destroyed.
    Scheduled every(double seconds, std::function<void()> action, TimerPrecision precision = TimerPrecision::coarse) {
        return repeat(seconds, std::move(action), precision);
    }
    /// Runs the action after the current event has been handled.
    virtual void post(std::function<void()> action) = 0;

protected:
    virtual Scheduled repeat(double seconds, std::function<void()> action, TimerPrecision precision) = 0;
};

} // namespace quillabode
