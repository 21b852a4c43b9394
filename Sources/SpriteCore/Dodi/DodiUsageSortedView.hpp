#pragma once

#include "Dodi/DodiUsageState.hpp"
#include "Foundation/Date.hpp"

#include <compare>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quillabode {

/// The usage entries, each merged across the files that hold it, sorted by time: what the estimate walks.
/// It is kept up to date from the records that changed since the last update rather than rebuilt.
class DodiUsageSortedView {
public:
    /// One entry merged across its files, as the estimate counts it.
    struct Merged {
        Date at;
        std::int64_t tokens = 0;
        auto operator<=>(const Merged&) const = default;
    };

    /// Takes in the records of `state` that changed since the last update.
    void update(DodiUsageState& state);
    const std::vector<Merged>& records() const { return sorted_; }

private:
    // The merged form of every key in `sorted_`.
    std::unordered_map<DodiUsageState::RecordKey, Merged, DodiUsageState::RecordKeyHash> published_;
    std::vector<Merged> sorted_;
    std::vector<DodiUsageState::RecordKey> changed_;
    std::vector<Merged> removed_;
    std::vector<Merged> scratch_;
};

} // namespace quillabode
