#pragma once

#include <functional>

namespace quillabode {

/// Tells when the user's calendars change outside the assistant: events added, changed or removed, or
/// calendars added or removed.
class InternCalendarWatch {
public:
    virtual ~InternCalendarWatch() = default;
    /// Starts watching, once the user allowed calendar access; a later call does nothing. `changed` may run
    /// on any thread, once or more per change, until the watch is destroyed.
    virtual void start(std::function<void()> changed) = 0;
};

} // namespace quillabode
