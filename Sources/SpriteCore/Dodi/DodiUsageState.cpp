/*
 * Holds the usage records read from the log files, keyed by digest, with one entry per file in
 * each slot, next to the files' cursors, historical hours and the latest Codex figures. Edits pass
 * through willChange(), which notes the old merged value and the key, and takeMergedChanges()
 * hands those differences to the sorted view. prune() turns old entries into hours, and forget()
 * removes all that came from given files. The counter changes_ rises with edits, and forgets_ when
 * held cursors may have gone.
 */
#include "Dodi/DodiUsageState.hpp"

#include "Dodi/DodiUsageCalendar.hpp"
#include "Dodi/DodiUsageCommon.hpp"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillabode {

using DodiUsageCommon::saturatingAdd;

// Keys are SHA-256 digests, already evenly spread, so their leading bytes serve as the hash.
std::size_t DodiUsageState::RecordKeyHash::operator()(const RecordKey& key) const noexcept {
    std::size_t value;
    std::memcpy(&value, key.data(), sizeof value);
    return value;
}

// Compares all 32 bytes as four words without branching; memcpy avoids any demand on the keys'
// alignment.
bool DodiUsageState::RecordKeyEqual::operator()(const RecordKey& a, const RecordKey& b) const noexcept {
    std::uint64_t x[4];
    std::uint64_t y[4];
    std::memcpy(x, a.data(), sizeof x);
    std::memcpy(y, b.data(), sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}

std::string DodiUsageState::hex(const RecordKey& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(64, '0');
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The high half of the byte comes first: 0xa7 becomes "a7".
        text[2 * i] = digits[key[i] >> 4];
        text[2 * i + 1] = digits[key[i] & 15];
    }
    return text;
}

DodiUsageState::RecordKey DodiUsageState::recordKey(std::string_view text) {
    RecordKey key{};
    crypto_hash_sha256(key.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return key;
}

DodiUsageState::Cursor& DodiUsageState::addCursor(const std::string& path, Cursor cursor) {
    ++changes_;
    // A path that already has a cursor keeps it, and the caller gets that one back instead of the
    // argument.
    return cursors_.emplace(path, std::move(cursor)).first->second;
}

void DodiUsageState::replaceCursors(std::unordered_map<std::string, Cursor> cursors) {
    ++changes_;
    // The cursors held go: whoever kept one must look it up again.
    ++forgets_;
    cursors_ = std::move(cursors);
}

// The first entry lives in the slot itself and further ones in a vector made on demand. The
// pointer returned may dangle after the next add() or removeIf().
DodiUsageState::Entry* DodiUsageState::Slot::find(std::uint32_t path) {
    if (first.path == path) return &first;
    if (more) {
        for (Entry& entry : *more)
            if (entry.path == path) return &entry;
    }
    return nullptr;
}

// Does not look for duplicates: the caller must have found no entry for this path.
void DodiUsageState::Slot::add(const Entry& entry) {
    if (!more) more = std::make_unique<std::vector<Entry>>();
    more->push_back(entry);
}

// Returns the number of entries left. On 0 the removed entry still sits in first, so the caller
// must erase the slot.
template <class P> std::size_t DodiUsageState::Slot::removeIf(P&& remove) {
    // Filtered before first is looked at, so that the front of the vector is a survivor fit to
    // take its place. The predicate thus sees each entry once.
    if (more) std::erase_if(*more, remove);
    if (remove(first)) {
        if (!more || more->empty()) return 0;
        first = more->front();
        more->erase(more->begin());
    }
    if (more && more->empty()) more.reset();
    return size();
}

// One record counts once however many files hold it: the earliest time, and the largest input plus
// the largest output. Cache counts stay out of this sum.
DodiUsageState::Merged DodiUsageState::Slot::merged() const {
    UsageRecord merged = first.record;
    forEach([&](const Entry& entry) {
        merged.at = std::min(merged.at, entry.record.at);
        merged.counts.input = std::max(merged.counts.input, entry.record.counts.input);
        merged.counts.output = std::max(merged.counts.output, entry.record.counts.output);
    });
    return Merged{merged.at, saturatingAdd(merged.counts.input, merged.counts.output)};
}

// An index is the path's position in paths_. forget() leaves both tables alone, so a forgotten
// path that returns gets its old index.
std::uint32_t DodiUsageState::pathIndex(const std::string& path) {
    const auto [it, inserted] = pathIndices_.try_emplace(path, static_cast<std::uint32_t>(paths_.size()));
    if (inserted) paths_.push_back(path);
    return it->second;
}

// Must be called before the slot is altered, because it records the merged value that the view
// still holds. Further changes before the next takeMergedChanges() add nothing.
void DodiUsageState::willChange(const RecordKey& key, Slot& slot) {
    if (slot.changed) return;
    slot.changed = true;
    if (everythingChanged_) return;
    // A slot that was never handed out has no value in the view to take back.
    if (slot.isPublished) dropped_.push_back(slot.merged());
    changed_.push_back(key);
    // A first reading changes nearly every slot: taking them all anew then costs less than a list of keys.
    if (changed_.size() > 4096 && changed_.size() * 2 > records_.size()) {
        // Of 9,000 records, 5,000 changed ones trip this, as 10,000 exceeds 9,000; of 12,000 they
        // do not.
        everythingChanged_ = true;
        changed_ = {};
        dropped_ = {};
    }
}

std::pair<DodiUsageState::Slot*, bool> DodiUsageState::slotFor(const RecordKey& key) {
    // Consecutive calls for the same key skip the lookup. The pointer is good only while the slot
    // exists, so forget() and prune() reset it before erasing.
    if (lastSlot_ && RecordKeyEqual()(lastKey_, key)) return {lastSlot_, false};
    const auto [it, inserted] = records_.try_emplace(key);
    lastKey_ = key;
    lastSlot_ = &it->second;
    return {lastSlot_, inserted};
}

// Adds what was read to what is held: a repeat from the same file is merged, never overwritten.
void DodiUsageState::addRecord(const RecordKey& key, std::uint32_t path, const UsageRecord& record) {
    ++changes_;
    const auto [slot, inserted] = slotFor(key);
    willChange(key, *slot);
    if (inserted) {
        slot->first = Entry{path, record};
        return;
    }
    if (Entry* entry = slot->find(path)) {
        UsageRecord& stored = entry->record;
        // A repeat can raise the counts but not lower them: outputs of 5, 40 and 12 leave 40.
        stored.at = std::min(stored.at, record.at);
        stored.counts.input = std::max(stored.counts.input, record.counts.input);
        stored.counts.output = std::max(stored.counts.output, record.counts.output);
        stored.counts.cacheCreation = std::max(stored.counts.cacheCreation, record.counts.cacheCreation);
        stored.counts.cacheRead = std::max(stored.counts.cacheRead, record.counts.cacheRead);
        return;
    }
    slot->add(Entry{path, record});
}

// Unlike addRecord(), replaces the file's entry outright, so counts can also go down.
void DodiUsageState::putRecord(const RecordKey& key, const std::string& path, const UsageRecord& record) {
    ++changes_;
    const std::uint32_t index = pathIndex(path);
    const auto [slot, inserted] = slotFor(key);
    willChange(key, *slot);
    if (inserted) {
        slot->first = Entry{index, record};
    } else if (Entry* entry = slot->find(index)) {
        entry->record = record;
    } else {
        slot->add(Entry{index, record});
    }
}

void DodiUsageState::addHour(const std::string& path, std::int64_t hour) { addHour(pathIndex(path), hour); }

void DodiUsageState::addHour(std::uint32_t path, std::int64_t hour) {
    ++changes_;
    // hourCounts_ holds how many files have each hour. The set's insert result keeps a file from
    // being counted twice for the same hour.
    if (historicalHours_[path].insert(hour).second) ++hourCounts_[hour];
}

// The path, when given, ties the figures to a file, so that forget() drops them along with it.
void DodiUsageState::setCodex(DodiCodexUsage figures, std::optional<std::string> path) {
    ++changes_;
    lastCodex_ = std::move(figures);
    lastCodexPath_ = std::move(path);
}

void DodiUsageState::clearCodex() {
    ++changes_;
    lastCodex_.reset();
    lastCodexPath_.reset();
}

// Removes the cursors, hours, records and Codex figures that came from these files; entries of
// other files for the same records stay.
void DodiUsageState::forget(const std::unordered_set<std::string>& paths) {
    if (paths.empty()) return;
    ++forgets_;
    ++changes_;
    std::unordered_set<std::uint32_t> indices;
    for (const auto& path : paths) {
        cursors_.erase(path);
        // A path without an index has no entries or hours, though it may still have had a cursor
        // or the Codex figures.
        if (const auto it = pathIndices_.find(path); it != pathIndices_.end()) {
            indices.insert(it->second);
            if (const auto hours = historicalHours_.find(it->second); hours != historicalHours_.end()) {
                for (std::int64_t hour : hours->second) {
                    // The hour disappears with its last file: a count of 2 drops to 1 and stays, a
                    // count of 1 is erased.
                    if (const auto count = hourCounts_.find(hour); count != hourCounts_.end() && --count->second <= 0)
                        hourCounts_.erase(count);
                }
                historicalHours_.erase(hours);
            }
        }
        if (lastCodexPath_ == path) {
            lastCodex_.reset();
            lastCodexPath_.reset();
        }
    }
    if (indices.empty()) return;
    lastSlot_ = nullptr;
    const auto held = [&](const Entry& entry) { return indices.count(entry.path) > 0; };
    for (auto it = records_.begin(); it != records_.end();) {
        Slot& slot = it->second;
        // Slots without an entry from these files are passed over before willChange(), so the view
        // does not take them in again needlessly.
        if (!slot.any(held)) {
            ++it;
            continue;
        }
        willChange(it->first, slot);
        if (slot.removeIf(held) == 0) {
            // The key stays listed in changed_, where takeMergedChanges() will not find it; a
            // value already published leaves the view through dropped_.
            it = records_.erase(it);
            continue;
        }
        ++it;
    }
}

// Entries dated before the limit give up their counts and leave just the start of their hour,
// which still shows activity; one exactly at the limit stays.
void DodiUsageState::prune(Date before, const TimeZone& zone) {
    lastSlot_ = nullptr;
    const auto old = [&](const Entry& entry) { return entry.record.at < before; };
    for (auto it = records_.begin(); it != records_.end();) {
        Slot& slot = it->second;
        if (!slot.any(old)) {
            ++it;
            continue;
        }
        ++changes_;
        willChange(it->first, slot);
        // The predicate also records the hour, so it relies on removeIf() calling it once per
        // entry. addHour() does not touch records_, which keeps the iterator valid.
        const std::size_t left = slot.removeIf([&](const Entry& entry) {
            if (!old(entry)) return false;
            const Date hour = DodiUsageCalendar::startOfHour(zone, entry.record.at);
            addHour(entry.path, static_cast<std::int64_t>(std::trunc(hour.unixSeconds())));
            return true;
        });
        if (left == 0) {
            it = records_.erase(it);
            continue;
        }
        ++it;
    }
}

// Hands over the differences since the last call and starts afresh. When everything is set, added
// is the full list and the caller must replace its own; otherwise it takes out removed and puts in
// added.
void DodiUsageState::takeMergedChanges(MergedChanges& changes) {
    changes.removed.clear();
    changes.added.clear();
    changes.everything = everythingChanged_;
    if (everythingChanged_) {
        changes.added.reserve(records_.size());
        // No old values are needed here, and the two lists are already empty: willChange() emptied
        // them when it set the flag and has added nothing since.
        for (auto& [key, slot] : records_) {
            slot.changed = false;
            slot.isPublished = true;
            changes.added.push_back(slot.merged());
        }
        everythingChanged_ = false;
        return;
    }
    // The emptied vector goes back in exchange, so its storage serves the next round.
    std::swap(changes.removed, dropped_);
    for (const RecordKey& key : changed_) {
        const auto it = records_.find(key);
        // A key that went, or that came back and is listed twice, is taken once.
        if (it == records_.end() || !it->second.changed) continue;
        Slot& slot = it->second;
        slot.changed = false;
        slot.isPublished = true;
        changes.added.push_back(slot.merged());
    }
    changed_.clear();
    dropped_.clear();
}

// Gives the entries by file name, unmerged; an unknown key gives an empty map.
std::map<std::string, DodiUsageState::UsageRecord> DodiUsageState::records(const RecordKey& key) const {
    std::map<std::string, UsageRecord> map;
    if (const auto it = records_.find(key); it != records_.end()) {
        it->second.forEach([&](const Entry& entry) { map.emplace(paths_[entry.path], entry.record); });
    }
    return map;
}

// Looks the path up without creating an index for it, so asking about an unknown file changes
// nothing.
std::set<std::int64_t> DodiUsageState::historicalHours(const std::string& path) const {
    const auto index = pathIndices_.find(path);
    if (index == pathIndices_.end()) return {};
    const auto it = historicalHours_.find(index->second);
    return it == historicalHours_.end() ? std::set<std::int64_t>{} : it->second;
}

// Merges each record across its files, count by count, before adding it, so a record copied into
// three files raises the totals once.
DodiUsageState::Totals DodiUsageState::totals() const {
    Totals totals;
    for (const auto& [key, slot] : records_) {
        TokenCounts merged = slot.first.record.counts;
        slot.forEach([&](const Entry& entry) {
            merged.input = std::max(merged.input, entry.record.counts.input);
            merged.output = std::max(merged.output, entry.record.counts.output);
            merged.cacheCreation = std::max(merged.cacheCreation, entry.record.counts.cacheCreation);
            merged.cacheRead = std::max(merged.cacheRead, entry.record.counts.cacheRead);
        });
        ++totals.records;
        totals.counts.input = saturatingAdd(totals.counts.input, merged.input);
        totals.counts.output = saturatingAdd(totals.counts.output, merged.output);
        totals.counts.cacheCreation = saturatingAdd(totals.counts.cacheCreation, merged.cacheCreation);
        totals.counts.cacheRead = saturatingAdd(totals.counts.cacheRead, merged.cacheRead);
    }
    return totals;
}

} // namespace quillabode
