#include "Clocks/WorldClockSearchSelection.hpp"

#include <algorithm>

namespace quillabode {

void WorldClockSearchSelection::reset(int count) { index = count >= 1 ? std::optional<int>(0) : std::nullopt; }

void WorldClockSearchSelection::move(int step, int count) {
    if (count < 1) {
        index = std::nullopt;
        return;
    }
    // In a wider type, so a huge step cannot overflow before the clamp.
    const long long target = static_cast<long long>(index.value_or(0)) + step;
    index = static_cast<int>(std::clamp<long long>(target, 0, count - 1));
}

} // namespace quillabode
