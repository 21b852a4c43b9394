#pragma once

#include "Dodi/DodiUsageState.hpp"

#include <vector>

namespace quillabode {

/// The usage entries, each merged across the files that hold it, sorted by time: what the estimate walks.
/// It is kept up to date from the entries that changed since the last update rather than rebuilt, unless
/// nearly all of them did.
class DodiUsageSortedView {
public:
    /// One entry merged across its files, as the estimate counts it.
    using Merged = DodiUsageState::Merged;

    /// Takes in the records of `state` that changed since the last update.
    void update(DodiUsageState& state);
    const std::vector<Merged>& records() const { return sorted_; }

private:
    std::vector<Merged> sorted_;
    DodiUsageState::MergedChanges changes_;
    std::vector<Merged> scratch_;
};

} // namespace quillabode
