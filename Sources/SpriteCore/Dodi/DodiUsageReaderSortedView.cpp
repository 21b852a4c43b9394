/*
 * Turns the records held per key into a time-sorted list and estimates the current five-hour block
 * and the week from it. claudeUsage() first has updateSortedView() fold in the keys listed in
 * dirty_, then walks the list together with the historical hours to find the block in force. The
 * list is patched through removed_, the new values and a scratch vector, so each of these must be
 * sorted the same way. totals() goes to the records directly and does not depend on the sorted
 * list.
 */
#include "Dodi/DodiUsageReader.hpp"

#include "Dodi/DodiUsageReaderShared.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

namespace quillabode {

using DodiUsageReaderShared::blockSeconds;

namespace {

// An overflow yields the largest value, so a running total sticks at the top instead of wrapping
// to a negative number.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<std::int64_t>::max();
    return sum;
}

} // namespace

void DodiUsageReader::updateSortedView() {
    std::vector<Merged> added;
    added.reserve(dirty_.size());
    for (const RecordKey& key : dirty_) {
        const auto it = records_.find(key);
        // A key may have lost its slot since it was listed, or be listed twice; the flag, cleared
        // on the first visit, lets each slot through once.
        if (it == records_.end() || !it->second.dirty) continue;
        Slot& slot = it->second;
        slot.dirty = false;
        retire(slot);
        if (slot.entries.empty()) continue;
        UsageRecord merged = slot.entries.front().record;
        // The same record can sit in several entries and must count once: earliest time, largest
        // input and largest output, each picked on its own. Entries of 100 in, 20 out and 80 in,
        // 50 out publish 150 tokens.
        for (const Entry& entry : slot.entries) {
            merged.at = std::min(merged.at, entry.record.at);
            merged.counts.input = std::max(merged.counts.input, entry.record.counts.input);
            merged.counts.output = std::max(merged.counts.output, entry.record.counts.output);
        }
        slot.published = Merged{merged.at, saturatingAdd(merged.counts.input, merged.counts.output)};
        added.push_back(*slot.published);
    }
    dirty_.clear();
    if (added.empty() && removed_.empty()) return;
    std::sort(added.begin(), added.end());
    std::sort(removed_.begin(), removed_.end());
    // Both vectors keep their storage from refresh to refresh: fresh large buffers each time cost more in page
    // faults than the merge itself.
    scratch_.clear();
    // Takes out one equal value for each removed one, so another record with the same time and
    // tokens stays in the list.
    std::set_difference(sorted_.begin(), sorted_.end(), removed_.begin(), removed_.end(), std::back_inserter(scratch_));
    sorted_.clear();
    std::merge(scratch_.begin(), scratch_.end(), added.begin(), added.end(), std::back_inserter(sorted_));
    removed_.clear();
}

DodiClaudeUsage DodiUsageReader::claudeUsage(Date now, Date weekStart, const DodiPreferences& preferences,
                                             const TimeZone& zone) {
    const DodiPreferences normal = preferences.normalized();
    // Comes before any iterator into sorted_ is taken, because it rewrites that vector.
    updateSortedView();
    // Records dated after now take no part in anything.
    const auto keptEnd =
        std::partition_point(sorted_.begin(), sorted_.end(), [now](const Merged& record) { return record.at <= now; });

    // The five-hour blocks chain over the activity times in order: the historical hours and the records.
    std::optional<Date> blockStart;
    const auto visit = [&](Date t) {
        // With whole-hour zones, activity at 10:20 opens a block from 10:00 to 15:00; 14:59 still
        // belongs to it, and 15:05 opens the next one at 15:00.
        if (!blockStart || t >= *blockStart + blockSeconds) blockStart = DodiUsageCalendar::startOfHour(zone, t);
    };
    auto record = sorted_.begin();
    for (const auto& [hourValue, files] : hourCounts_) {
        const Date hour = Date::fromUnix(static_cast<double>(hourValue));
        // Stopping at the first future hour relies on hourCounts_ being walked in ascending order.
        if (hour > now) break;
        // Records before this hour go first, so that visit() sees both sources as one ascending
        // sequence.
        for (; record != keptEnd && record->at < hour; ++record)
            visit(record->at);
        visit(hour);
    }
    for (; record != keptEnd; ++record)
        visit(record->at);
    // The last block found may already be over; a now exactly at its end counts as over, and the
    // block figures stay unset.
    if (blockStart && now >= *blockStart + blockSeconds) blockStart.reset();

    DodiClaudeUsage usage;
    if (blockStart) {
        usage.blockStart = blockStart;
        usage.resetsAt = *blockStart + blockSeconds;
        // The smallest token count places the probe ahead of every record at that same instant, so
        // one exactly at the block's start is included.
        auto it =
            std::lower_bound(sorted_.begin(), keptEnd, Merged{*blockStart, std::numeric_limits<std::int64_t>::min()});
        for (; it != keptEnd && it->at < *usage.resetsAt; ++it)
            usage.blockTokens = saturatingAdd(usage.blockTokens, it->tokens);
    }
    auto it = std::lower_bound(sorted_.begin(), keptEnd, Merged{weekStart, std::numeric_limits<std::int64_t>::min()});
    for (; it != keptEnd; ++it)
        usage.weekTokens = saturatingAdd(usage.weekTokens, it->tokens);
    // Not capped here: 300,000 tokens against a budget of 200,000 give 150.
    usage.usedPercent = static_cast<double>(usage.blockTokens) / static_cast<double>(normal.fiveHourBudget) * 100;
    // Historical hours alone are enough; records dated after now are not.
    usage.hasLogs = !hourCounts_.empty() || keptEnd != sorted_.begin();
    return usage;
}

// Walks every record and merges its entries afresh, this time with the cache counts, which the
// sorted list leaves out.
DodiUsageReader::Totals DodiUsageReader::totals() const {
    Totals totals;
    for (const auto& [key, slot] : records_) {
        const auto& entries = slot.entries;
        if (entries.empty()) continue;
        TokenCounts merged = entries.front().record.counts;
        for (const Entry& entry : entries) {
            merged.input = std::max(merged.input, entry.record.counts.input);
            merged.output = std::max(merged.output, entry.record.counts.output);
            merged.cacheCreation = std::max(merged.cacheCreation, entry.record.counts.cacheCreation);
            merged.cacheRead = std::max(merged.cacheRead, entry.record.counts.cacheRead);
        }
        ++totals.records;
        totals.counts.input = saturatingAdd(totals.counts.input, merged.input);
        totals.counts.output = saturatingAdd(totals.counts.output, merged.output);
        totals.counts.cacheCreation = saturatingAdd(totals.counts.cacheCreation, merged.cacheCreation);
        totals.counts.cacheRead = saturatingAdd(totals.counts.cacheRead, merged.cacheRead);
    }
    return totals;
}

} // namespace quillabode
