#include "Dodi/DodiUsageSortedView.hpp"

#include <algorithm>

namespace quillabode {

void DodiUsageSortedView::update(DodiUsageState& state) {
    state.takeMergedChanges(changes_);
    auto& added = changes_.added;
    auto& removed = changes_.removed;
    if (changes_.everything) {
        std::sort(added.begin(), added.end());
        std::swap(sorted_, added);
        added = {};
        return;
    }
    if (added.empty() && removed.empty()) return;
    std::sort(added.begin(), added.end());
    std::sort(removed.begin(), removed.end());
    // One pass: each removed value takes one equal value out, the added ones go in at their places. Both
    // vectors keep their storage from update to update: fresh large buffers each time cost more in page faults
    // than the merge itself.
    scratch_.clear();
    // Room to grow: the views swap their storage, and a first reading adds to them refresh after refresh.
    const std::size_t needed = sorted_.size() + added.size();
    if (scratch_.capacity() < needed) scratch_.reserve(needed + needed / 2);
    auto gone = removed.begin();
    auto coming = added.begin();
    for (const Merged& value : sorted_) {
        while (gone != removed.end() && *gone < value)
            ++gone;
        if (gone != removed.end() && *gone == value) {
            ++gone;
            continue;
        }
        while (coming != added.end() && *coming < value)
            scratch_.push_back(*coming++);
        scratch_.push_back(value);
    }
    scratch_.insert(scratch_.end(), coming, added.end());
    std::swap(sorted_, scratch_);
}

} // namespace quillabode
