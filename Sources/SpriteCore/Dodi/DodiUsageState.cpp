#include "Dodi/DodiUsageState.hpp"

#include "Dodi/DodiUsageCalendar.hpp"
#include "Dodi/DodiUsageCommon.hpp"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillabode {

using DodiUsageCommon::saturatingAdd;

std::size_t DodiUsageState::RecordKeyHash::operator()(const RecordKey& key) const noexcept {
    std::size_t value;
    std::memcpy(&value, key.data(), sizeof value);
    return value;
}

std::string DodiUsageState::hex(const RecordKey& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(64, '0');
    for (std::size_t i = 0; i < key.size(); ++i) {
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
    return cursors_.emplace(path, std::move(cursor)).first->second;
}

void DodiUsageState::replaceCursors(std::unordered_map<std::string, Cursor> cursors) {
    ++changes_;
    cursors_ = std::move(cursors);
}

std::uint32_t DodiUsageState::pathIndex(const std::string& path) {
    const auto [it, inserted] = pathIndices_.try_emplace(path, static_cast<std::uint32_t>(paths_.size()));
    if (inserted) paths_.push_back(path);
    return it->second;
}

void DodiUsageState::markChanged(const RecordKey& key, Slot& slot) {
    if (slot.changed) return;
    slot.changed = true;
    changed_.push_back(key);
}

void DodiUsageState::addRecord(const RecordKey& key, const std::string& path, const UsageRecord& record) {
    ++changes_;
    const std::uint32_t index = pathIndex(path);
    Slot& slot = records_[key];
    markChanged(key, slot);
    for (Entry& entry : slot.entries) {
        if (entry.path != index) continue;
        UsageRecord& stored = entry.record;
        stored.at = std::min(stored.at, record.at);
        stored.counts.input = std::max(stored.counts.input, record.counts.input);
        stored.counts.output = std::max(stored.counts.output, record.counts.output);
        stored.counts.cacheCreation = std::max(stored.counts.cacheCreation, record.counts.cacheCreation);
        stored.counts.cacheRead = std::max(stored.counts.cacheRead, record.counts.cacheRead);
        return;
    }
    slot.entries.push_back(Entry{index, record});
}

void DodiUsageState::putRecord(const RecordKey& key, const std::string& path, const UsageRecord& record) {
    ++changes_;
    const std::uint32_t index = pathIndex(path);
    Slot& slot = records_[key];
    markChanged(key, slot);
    auto& entries = slot.entries;
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == index; });
    if (same != entries.end()) {
        same->record = record;
    } else {
        entries.push_back(Entry{index, record});
    }
}

void DodiUsageState::addHour(const std::string& path, std::int64_t hour) { addHour(pathIndex(path), hour); }

void DodiUsageState::addHour(std::uint32_t path, std::int64_t hour) {
    ++changes_;
    if (historicalHours_[path].insert(hour).second) ++hourCounts_[hour];
}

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

void DodiUsageState::forget(const std::unordered_set<std::string>& paths) {
    if (paths.empty()) return;
    ++forgets_;
    ++changes_;
    std::unordered_set<std::uint32_t> indices;
    for (const auto& path : paths) {
        cursors_.erase(path);
        if (const auto it = pathIndices_.find(path); it != pathIndices_.end()) {
            indices.insert(it->second);
            if (const auto hours = historicalHours_.find(it->second); hours != historicalHours_.end()) {
                for (std::int64_t hour : hours->second) {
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
    for (auto it = records_.begin(); it != records_.end();) {
        auto& entries = it->second.entries;
        if (std::erase_if(entries, [&](const Entry& entry) { return indices.count(entry.path) > 0; }) > 0) {
            markChanged(it->first, it->second);
            if (entries.empty()) {
                it = records_.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void DodiUsageState::prune(Date before, const TimeZone& zone) {
    for (auto it = records_.begin(); it != records_.end();) {
        auto& entries = it->second.entries;
        const auto folded = std::erase_if(entries, [&](const Entry& entry) {
            if (!(entry.record.at < before)) return false;
            const Date hour = DodiUsageCalendar::startOfHour(zone, entry.record.at);
            addHour(entry.path, static_cast<std::int64_t>(std::trunc(hour.unixSeconds())));
            return true;
        });
        if (folded > 0) {
            ++changes_;
            markChanged(it->first, it->second);
            if (entries.empty()) {
                it = records_.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void DodiUsageState::takeChangedKeys(std::vector<RecordKey>& keys) {
    keys.clear();
    std::swap(keys, changed_);
    // A key that went and came back was listed twice; its flag lets only one of them through.
    std::erase_if(keys, [this](const RecordKey& key) {
        const auto it = records_.find(key);
        if (it == records_.end()) return false;
        if (!it->second.changed) return true;
        it->second.changed = false;
        return false;
    });
}

std::map<std::string, DodiUsageState::UsageRecord> DodiUsageState::records(const RecordKey& key) const {
    std::map<std::string, UsageRecord> map;
    if (const auto it = records_.find(key); it != records_.end()) {
        for (const Entry& entry : it->second.entries)
            map.emplace(paths_[entry.path], entry.record);
    }
    return map;
}

std::set<std::int64_t> DodiUsageState::historicalHours(const std::string& path) const {
    const auto index = pathIndices_.find(path);
    if (index == pathIndices_.end()) return {};
    const auto it = historicalHours_.find(index->second);
    return it == historicalHours_.end() ? std::set<std::int64_t>{} : it->second;
}

DodiUsageState::Totals DodiUsageState::totals() const {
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
