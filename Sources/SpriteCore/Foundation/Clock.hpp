#pragma once

#include "Foundation/Date.hpp"

namespace quillabode {

/// Wall time and uptime. Only the application reads real clocks; models take instants as arguments.
class Clock {
public:
    virtual ~Clock() = default;
    /// The current instant.
    virtual Date now() const = 0;
    /// Seconds since an arbitrary start that never jumps (the system's monotonic clock).
    virtual double uptime() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    double uptime() const override;
};

} // namespace quillabode
