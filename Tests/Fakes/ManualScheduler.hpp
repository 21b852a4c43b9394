#pragma once

#include "Foundation/Clock.hpp"
#include "Foundation/Scheduler.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace quillabode::testing {

/// A clock and a scheduler that move only when the test says so.
class ManualScheduler final : public Clock, public Scheduler {
public:
    explicit ManualScheduler(Date start = Date{700000000}, double uptime = 1000)
        : start_(start), uptimeStart_(uptime) {}

    /// Computed from the start and the elapsed time, so long runs of small steps do not drift.
    Date now() const override { return start_ + (elapsed_ + wallOffset_); }
    double uptime() const override { return uptimeStart_ + elapsed_; }

    Scheduled after(double seconds, std::function<void()> action) override;
    void post(std::function<void()> action) override;

    /// Moves time forward, running every item that falls due, in order of due time.
    void advance(double seconds);
    /// Runs posted items (and items they post) without moving time.
    void runPosted();
    /// Sets the wall clock alone, as when the user changes the time (uptime does not move).
    void setWallClock(Date date) { wallOffset_ = (date - start_) - elapsed_; }

    /// Items that are scheduled and not cancelled (repeating timers included).
    int activeCount() const;
    /// Repeating timers with precise timing that are active.
    int activePreciseCount() const;

    struct Entry;

protected:
    Scheduled repeat(double seconds, std::function<void()> action, TimerPrecision precision) override;

private:
    Date start_;
    double uptimeStart_;
    double elapsed_ = 0;
    double wallOffset_ = 0;
    unsigned long long sequence_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::vector<std::function<void()>> posted_;
};

} // namespace quillabode::testing
