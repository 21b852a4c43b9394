#include "Characters/ArrangementPlan.hpp"

namespace quillabode {

ArrangementPlan::Mode ArrangementPlan::Mode::choose(bool enableCompact, bool disableCompact, bool compactStored) {
    // Switching compact off always starts from fitted heights; otherwise a stored compact height holds.
    if (disableCompact) return {true, enableCompact};
    return {false, enableCompact || compactStored};
}

} // namespace quillabode
