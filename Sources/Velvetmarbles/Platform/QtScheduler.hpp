#pragma once

#include "Foundation/Scheduler.hpp"

namespace quillabode {

/// Scheduler on the Qt event loop of the main thread.
class QtScheduler final : public Scheduler {
public:
    Scheduled after(double seconds, std::function<void()> action) override;
    void post(std::function<void()> action) override;

protected:
    Scheduled repeat(double seconds, std::function<void()> action, TimerPrecision precision) override;
};

} // namespace quillabode
