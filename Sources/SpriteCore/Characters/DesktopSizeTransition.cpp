#include "Characters/DesktopSizeTransition.hpp"

#include <algorithm>

namespace quillabode {

double DesktopSizeTransition::height(double elapsed) const {
    const double t = elapsed / duration;
    // A negative or not-a-number time counts as the start.
    const double u = t >= 0 ? 1 - std::min(t, 1.0) : 1;
    return from + (to - from) * (1 - u * u * u * u);
}

} // namespace quillabode
