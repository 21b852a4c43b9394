#include "Dodi/DodiUsageSortedView.hpp"

#include "Dodi/DodiUsageCommon.hpp"

#include <algorithm>
#include <iterator>

namespace quillabode {

using DodiUsageCommon::saturatingAdd;

void DodiUsageSortedView::update(DodiUsageState& state) {
    state.takeChangedKeys(changed_);
    std::vector<Merged> added;
    added.reserve(changed_.size());
    for (const DodiUsageState::RecordKey& key : changed_) {
        if (const auto old = published_.find(key); old != published_.end()) {
            removed_.push_back(old->second);
            published_.erase(old);
        }
        const auto it = state.slots().find(key);
        if (it == state.slots().end() || it->second.entries.empty()) continue;
        const auto& entries = it->second.entries;
        DodiUsageState::UsageRecord merged = entries.front().record;
        for (const DodiUsageState::Entry& entry : entries) {
            merged.at = std::min(merged.at, entry.record.at);
            merged.counts.input = std::max(merged.counts.input, entry.record.counts.input);
            merged.counts.output = std::max(merged.counts.output, entry.record.counts.output);
        }
        const Merged value{merged.at, saturatingAdd(merged.counts.input, merged.counts.output)};
        published_.emplace(key, value);
        added.push_back(value);
    }
    changed_.clear();
    if (added.empty() && removed_.empty()) return;
    std::sort(added.begin(), added.end());
    std::sort(removed_.begin(), removed_.end());
    // Both vectors keep their storage from update to update: fresh large buffers each time cost more in page
    // faults than the merge itself.
    scratch_.clear();
    std::set_difference(sorted_.begin(), sorted_.end(), removed_.begin(), removed_.end(), std::back_inserter(scratch_));
    sorted_.clear();
    std::merge(scratch_.begin(), scratch_.end(), added.begin(), added.end(), std::back_inserter(sorted_));
    removed_.clear();
}

} // namespace quillabode
