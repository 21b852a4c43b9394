/*
 * Turns the standard clocks into seconds as doubles: system_clock, which can be set back, for
 * dates, and steady_clock for elapsed time.
 */
#include "Foundation/Clock.hpp"

#include <chrono>

namespace quillabode {

Date SystemClock::now() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromUnix(std::chrono::duration<double>(since).count());
}

double SystemClock::uptime() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

} // namespace quillabode
