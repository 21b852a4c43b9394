/*
 * Computes a process's age, which is zero if it started after `at`.
 */
#include "DevWatch/DevWatchProcess.hpp"

#include <cmath>

namespace quillabode {

double DevWatchProcess::uptime(Date at) const {
    const double seconds = at - identity.startedAt();
    return seconds > 0 ? seconds : 0;
}

} // namespace quillabode
