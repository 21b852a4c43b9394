#pragma once

#include "Dodi/DodiClaudeUsage.hpp"
#include "Dodi/DodiCodexUsage.hpp"
#include "Dodi/DodiPreferences.hpp"
#include "Dodi/DodiProvider.hpp"
#include "Dodi/DodiUsageCache.hpp"
#include "Dodi/DodiUsageCalendar.hpp"
#include "Dodi/DodiUsageLogDiscovery.hpp"
#include "Dodi/DodiUsageLogScanner.hpp"
#include "Dodi/DodiUsageSnapshot.hpp"
#include "Dodi/DodiUsageSortedView.hpp"
#include "Dodi/DodiUsageState.hpp"
#include "Foundation/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillabode {

/// Reads the coding agents' logs incrementally and turns them into usage snapshots: it finds the logs, has
/// their new lines scanned into its state within a read budget, folds old records, estimates the usage and
/// keeps its state in the cache. Not safe for concurrent use: the usage service runs every call on its own
/// serial queue.
class DodiUsageReader {
public:
    using TokenCounts = DodiUsageState::TokenCounts;
    using UsageRecord = DodiUsageState::UsageRecord;
    using FileIdentity = DodiUsageLogDiscovery::FileIdentity;
    using LogFile = DodiUsageLogDiscovery::LogFile;
    using Discovery = DodiUsageLogDiscovery::Discovery;
    using ScanResult = DodiUsageLogScanner::ScanResult;
    using Cursor = DodiUsageState::Cursor;
    using RecordKey = DodiUsageState::RecordKey;
    using Totals = DodiUsageState::Totals;

    static constexpr std::uint64_t defaultMaximumScanBytes = 8'388'608;
    static constexpr std::uintmax_t maximumCacheBytes = DodiUsageCache::maximumBytes;

    DodiUsageReader(std::filesystem::path home, std::optional<std::filesystem::path> cacheURL,
                    DodiUsageCalendar calendar);

    /// One complete refresh; never fails.
    DodiUsageSnapshot refresh(Date now, const DodiPreferences& preferences);

    /// The read budget of one refresh.
    std::uint64_t maximumScanBytes = defaultMaximumScanBytes;
    /// The file of exact Claude figures that the status-line script saves; by default under the home folder's
    /// data folder (".local/share/Velvetmarbles/claude-rate-limits.json").
    std::filesystem::path rateLimitsURL;
    /// Whether records older than the week (minus five hours) are folded into hours. Only a tool that wants
    /// the sums of whole logs turns this off.
    bool foldsOldRecords = true;

    /// How many log files were opened since the reader was made.
    std::uint64_t openCount() const { return scanner_.openCount(); }
    /// How many log bytes were read since the reader was made.
    std::uint64_t bytesRead() const { return scanner_.bytesRead(); }
    Totals totals() const { return state_.totals(); }
    std::size_t recordCount() const { return state_.recordCount(); }
    std::size_t cursorCount() const { return state_.cursorCount(); }
    const std::filesystem::path& home() const { return home_; }
    /// The hex form of a record key.
    static std::string hex(const RecordKey& key) { return DodiUsageState::hex(key); }
    /// The record key of a key text ("message:<id>" or "file:<identity>|offset:<n>").
    static RecordKey recordKey(std::string_view text) { return DodiUsageState::recordKey(text); }
    /// The identity text of a file: "<device>:<inode>:<creation seconds>".
    static std::optional<std::string> identity(const std::filesystem::path& path) {
        return DodiUsageLogDiscovery::identity(path);
    }

    /// The finder of the logs, whose watches and attribute reads tests look at.
    DodiUsageLogDiscovery& discovery() { return discovery_; }

    // The steps of a refresh, public for tests.
    Discovery discoverClaude() { return discovery_.discoverClaude(); }
    Discovery discoverCodex() { return discovery_.discoverCodex(); }
    ScanResult scan(const LogFile& file, DodiProvider provider, Date now, std::int64_t& budget) {
        return scanner_.scan(state_, file, nullptr, provider, now, budget, generation_);
    }
    void forget(const std::string& path) { state_.forget({path}); }
    void prune(Date before) { state_.prune(before, calendar_.zone()); }
    void loadCache() { cache_.load(state_); }
    void saveCache() { cache_.save(state_); }
    /// The estimate from the records, with normalised preferences.
    DodiClaudeUsage claudeUsage(Date now, Date weekStart, const DodiPreferences& preferences, const TimeZone& zone);

    const std::unordered_map<std::string, Cursor>& cursors() const { return state_.cursors(); }
    /// The records of one key, by log-file path.
    std::map<std::string, UsageRecord> records(const RecordKey& key) const { return state_.records(key); }
    std::set<std::int64_t> historicalHours(const std::string& path) const { return state_.historicalHours(path); }
    const std::optional<DodiCodexUsage>& lastCodex() const { return state_.lastCodex(); }
    const std::optional<std::string>& lastCodexPath() const { return state_.lastCodexPath(); }

private:
    std::filesystem::path home_;
    DodiUsageCalendar calendar_;
    DodiUsageLogDiscovery discovery_;
    DodiUsageLogScanner scanner_;
    DodiUsageState state_;
    DodiUsageSortedView sortedView_;
    DodiUsageCache cache_;
    /// Raised by every refresh: a cursor not marked with the current one belongs to a file that vanished.
    std::uint64_t generation_ = 0;
    /// The cursors of a discovery's files, by their place in its list, as the last refresh found them.
    struct Marks {
        std::uint64_t version = 0;
        std::uint64_t forgets = 0;
        std::vector<Cursor*> cursors;
    };
    Marks codexMarks_;
    Marks claudeMarks_;
};

} // namespace quillabode
