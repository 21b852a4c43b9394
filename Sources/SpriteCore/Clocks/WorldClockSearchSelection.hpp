#pragma once

#include <optional>

namespace quillabode {

/// The keyboard selection among the search results a panel shows. It never wraps around.
struct WorldClockSearchSelection {
    /// The selected result, or nothing.
    std::optional<int> index;

    /// Selects the first result, or nothing when there is none.
    void reset(int count);
    /// Moves by `step` (-1 for Up, +1 for Down), clamped to the results; from no selection it counts
    /// from the first.
    void move(int step, int count);

    bool operator==(const WorldClockSearchSelection&) const = default;
};

} // namespace quillabode
