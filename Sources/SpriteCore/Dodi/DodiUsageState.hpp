#pragma once

#include "Dodi/DodiCodexUsage.hpp"
#include "Dodi/DodiUsageJSON.hpp"
#include "Dodi/DodiUsageLogDiscovery.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/HugePageArena.hpp"
#include "Foundation/TimeZone.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillabode {

/// What the usage reader keeps from refresh to refresh and across starts: a cursor per log file, every usage
/// entry once per file it was seen in, the hours of older activity per file, and the latest Codex figures.
class DodiUsageState {
public:
    /// Four token counts of one usage entry; never negative.
    struct TokenCounts {
        std::int64_t input = 0;
        std::int64_t output = 0;
        std::int64_t cacheCreation = 0;
        std::int64_t cacheRead = 0;
        bool operator==(const TokenCounts&) const = default;
    };

    struct UsageRecord {
        Date at;
        TokenCounts counts;
        bool operator==(const UsageRecord&) const = default;
    };

    /// Where reading of one file stands.
    struct Cursor {
        std::string identity;
        /// The identity the text was made from; absent when a cache gave a text that is not one of ours.
        std::optional<DodiUsageLogDiscovery::FileIdentity> id;
        /// The refresh that last discovered the file.
        std::uint64_t seen = 0;
        std::uint64_t offset = 0;
        /// Just after the last line feed read: where the line in progress starts.
        std::uint64_t committedOffset = 0;
        DodiUsageJSON::Stream line;
        /// A line of the file was not one complete object; kept for the cursor's life.
        bool partial = false;
    };

    /// The record key: the SHA-256 digest of the text that names a usage entry.
    using RecordKey = std::array<std::uint8_t, 32>;
    struct RecordKeyHash {
        std::size_t operator()(const RecordKey& key) const noexcept;
    };
    /// Equality of two keys a word at a time.
    struct RecordKeyEqual {
        bool operator()(const RecordKey& a, const RecordKey& b) const noexcept;
    };

    /// Sums of the records kept (each entry merged across files), for checking the reader against a peer.
    struct Totals {
        std::int64_t records = 0;
        TokenCounts counts;
        bool operator==(const Totals&) const = default;
    };

    /// One file's copy of an entry; the path is an index into the path table.
    struct Entry {
        std::uint32_t path;
        UsageRecord record;
    };
    /// One entry merged across its files, as the estimate counts it: the earliest time and the input and
    /// output tokens of the largest counts.
    struct Merged {
        Date at;
        std::int64_t tokens = 0;
        auto operator<=>(const Merged&) const = default;
    };
    /// The copies of one entry, one per file: the first in place (most entries are in one file), the others
    /// beside it. A slot in the state always holds at least one.
    struct Slot {
        Entry first{};
        std::unique_ptr<std::vector<Entry>> more;
        /// Whether the slot changed since the merged values were last taken.
        bool changed = false;
        /// Whether its merged value was handed out by takeMergedChanges.
        bool isPublished = false;

        std::size_t size() const { return 1 + (more ? more->size() : 0); }
        template <class F> void forEach(F&& f) const {
            f(first);
            if (more)
                for (const Entry& entry : *more)
                    f(entry);
        }
        template <class P> bool any(P&& holds) const {
            if (holds(first)) return true;
            if (more)
                for (const Entry& entry : *more)
                    if (holds(entry)) return true;
            return false;
        }
        Entry* find(std::uint32_t path);
        void add(const Entry& entry);
        /// Removes the copies for which `remove` holds, keeping the others in order; how many are left.
        template <class P> std::size_t removeIf(P&& remove);
        /// The copies merged.
        Merged merged() const;
    };
    /// What the merged entries went through since they were last taken: the values handed out before that
    /// went, and the values that came; or, when so much changed that following it would cost more than a new
    /// start, `everything` set and `added` holding every merged value.
    struct MergedChanges {
        bool everything = false;
        std::vector<Merged> removed;
        std::vector<Merged> added;
    };

    /// The hex form of a record key.
    static std::string hex(const RecordKey& key);
    /// The record key of a key text ("message:<id>" or "file:<identity>|offset:<n>").
    static RecordKey recordKey(std::string_view text);

    std::unordered_map<std::string, Cursor>& cursors() { return cursors_; }
    const std::unordered_map<std::string, Cursor>& cursors() const { return cursors_; }
    /// A new cursor for the file at `path`.
    Cursor& addCursor(const std::string& path, Cursor cursor);
    /// Takes the cursors of a loaded cache in place of the ones held.
    void replaceCursors(std::unordered_map<std::string, Cursor> cursors);
    /// Counts a move of a cursor made through `cursors()`.
    void noteCursorMoved() { ++changes_; }

    /// An entry seen in the file at `path`: a second sighting in the same file keeps the earlier time and,
    /// count by count, the larger figure.
    void addRecord(const RecordKey& key, const std::string& path, const UsageRecord& record) {
        addRecord(key, pathIndex(path), record);
    }
    /// The same with the file's place in the path table.
    void addRecord(const RecordKey& key, std::uint32_t path, const UsageRecord& record);
    /// The place of a file's path in the path table, added when new.
    std::uint32_t pathIndex(const std::string& path);
    /// A record as a cache stored it, in place of the same file's copy.
    void putRecord(const RecordKey& key, const std::string& path, const UsageRecord& record);
    /// An hour of older activity in the file at `path`, in whole seconds since 1970.
    void addHour(const std::string& path, std::int64_t hour);

    const std::optional<DodiCodexUsage>& lastCodex() const { return lastCodex_; }
    const std::optional<std::string>& lastCodexPath() const { return lastCodexPath_; }
    void setCodex(DodiCodexUsage figures, std::optional<std::string> path);
    void clearCodex();

    /// Drops everything held under these paths: cursors, records, hours, and the Codex figures they gave.
    void forget(const std::unordered_set<std::string>& paths);
    /// Folds the records older than `before` into the hours, in `zone`, that hold them.
    void prune(Date before, const TimeZone& zone);

    /// The records of one key, by log-file path.
    std::map<std::string, UsageRecord> records(const RecordKey& key) const;
    std::set<std::int64_t> historicalHours(const std::string& path) const;
    Totals totals() const;
    std::size_t recordCount() const { return records_.size(); }
    std::size_t cursorCount() const { return cursors_.size(); }

    using Slots = std::pmr::unordered_map<RecordKey, Slot, RecordKeyHash, RecordKeyEqual>;
    const Slots& slots() const { return records_; }
    const std::string& path(std::uint32_t index) const { return paths_[index]; }
    const std::unordered_map<std::uint32_t, std::set<std::int64_t>>& hoursByPath() const { return historicalHours_; }
    /// Every historical hour with the number of files that hold it.
    const std::map<std::int64_t, int>& hourCounts() const { return hourCounts_; }
    /// The changes of the merged entries since the last call, into `changes` (its old content goes).
    void takeMergedChanges(MergedChanges& changes);

    /// Raised by every change of what a cache holds.
    std::uint64_t changeCount() const { return changes_; }
    /// Raised by every `forget`, which may erase cursors a caller holds.
    std::uint64_t forgetCount() const { return forgets_; }

private:
    /// Before a slot changes or goes: the merged value handed out for it goes from what was handed out.
    void willChange(const RecordKey& key, Slot& slot);
    /// The slot of a key, made when new; whether it was made.
    std::pair<Slot*, bool> slotFor(const RecordKey& key);
    void addHour(std::uint32_t path, std::int64_t hour);

    std::unordered_map<std::string, Cursor> cursors_;
    // The slots' nodes come from a pool: one allocation each from the heap would cost more, in time and in
    // memory, than the slot itself; the pool takes its memory in large blocks.
    HugePageArena arena_;
    // Chunks small enough to come from the arena's blocks.
    std::pmr::unsynchronized_pool_resource pool_{std::pmr::pool_options{2048, 256}, &arena_};
    Slots records_{&pool_};
    // The slot last added to: a reply's lines follow one another and name the same entry.
    RecordKey lastKey_{};
    Slot* lastSlot_ = nullptr;
    std::unordered_map<std::uint32_t, std::set<std::int64_t>> historicalHours_;
    std::map<std::int64_t, int> hourCounts_;
    std::optional<DodiCodexUsage> lastCodex_;
    std::optional<std::string> lastCodexPath_;
    // Paths are kept once; records and hours refer to them by index.
    std::vector<std::string> paths_;
    std::unordered_map<std::string, std::uint32_t> pathIndices_;
    // The keys of the slots that changed since the merged values were last taken, and the values handed out
    // of the slots that went since; or, once they are many, only the flag that everything is to be taken anew.
    std::vector<RecordKey> changed_;
    std::vector<Merged> dropped_;
    bool everythingChanged_ = false;
    std::uint64_t changes_ = 0;
    std::uint64_t forgets_ = 0;
};

} // namespace quillabode
