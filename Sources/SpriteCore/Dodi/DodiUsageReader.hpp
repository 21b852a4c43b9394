#pragma once

#include "Dodi/DodiCodexUsage.hpp"
#include "Dodi/DodiPreferences.hpp"
#include "Dodi/DodiProvider.hpp"
#include "Dodi/DodiSourceState.hpp"
#include "Dodi/DodiUsageCalendar.hpp"
#include "Dodi/DodiUsageJSON.hpp"
#include "Dodi/DodiUsageSnapshot.hpp"
#include "Foundation/Date.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillabode {

/// Reads the coding agents' logs incrementally and turns them into usage snapshots. Not safe for concurrent
/// use: the usage service runs every call on its own serial queue.
class DodiUsageReader {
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

    /// A file's identity as the file system gives it; its text is made only where one is needed.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        /// The creation time in seconds since 1970; 0 when the file system gives none.
        double created = 0;
        bool operator==(const FileIdentity&) const = default;
        /// "<device>:<inode>:<creation seconds>".
        std::string text() const;
        /// The identity whose text is exactly `text`, or nullopt.
        static std::optional<FileIdentity> parse(std::string_view text);
    };

    /// One discovered log file.
    struct LogFile {
        /// The resolved path: the key of the file's cursor and of its records.
        std::string path;
        FileIdentity id;
        std::uint64_t size = 0;
        Date modified;
        std::string identity() const { return id.text(); }
    };

    struct Discovery {
        std::vector<LogFile> files;
        DodiSourceState state = DodiSourceState::missing;
    };

    struct ScanResult {
        DodiSourceState state = DodiSourceState::ready;
        bool hasMore = false;
    };

    /// Where reading of one file stands.
    struct Cursor {
        std::string identity;
        /// The identity the text was made from; absent when a cache gave a text that is not one of ours.
        std::optional<FileIdentity> id;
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

    /// Sums of the records kept (each entry merged across files), for checking the reader against a peer.
    struct Totals {
        std::int64_t records = 0;
        TokenCounts counts;
        bool operator==(const Totals&) const = default;
    };

    static constexpr std::uint64_t defaultMaximumScanBytes = 8'388'608;
    static constexpr std::uintmax_t maximumCacheBytes = 33'554'432;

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
    std::uint64_t openCount() const { return openCount_; }
    /// How many log bytes were read since the reader was made.
    std::uint64_t bytesRead() const { return bytesRead_; }
    Totals totals() const;
    std::size_t recordCount() const { return records_.size(); }
    std::size_t cursorCount() const { return cursors_.size(); }
    const std::filesystem::path& home() const { return home_; }
    /// The hex form of a record key.
    static std::string hex(const RecordKey& key);
    /// The record key of a key text ("message:<id>" or "file:<identity>|offset:<n>").
    static RecordKey recordKey(std::string_view text);
    /// The identity text of a file: "<device>:<inode>:<creation seconds>".
    static std::optional<std::string> identity(const std::filesystem::path& path);

    // The steps of a refresh, public for tests.
    Discovery discoverClaude();
    Discovery discoverCodex();
    ScanResult scan(const LogFile& file, DodiProvider provider, Date now, std::int64_t& budget);
    void forget(const std::string& path);
    void prune(Date before);
    void loadCache();
    void saveCache();
    /// The estimate from the records, with normalised preferences.
    DodiClaudeUsage claudeUsage(Date now, Date weekStart, const DodiPreferences& preferences, const TimeZone& zone);

    const std::unordered_map<std::string, Cursor>& cursors() const { return cursors_; }
    /// The records of one key, by log-file path.
    std::map<std::string, UsageRecord> records(const RecordKey& key) const;
    std::set<std::int64_t> historicalHours(const std::string& path) const;
    const std::optional<DodiCodexUsage>& lastCodex() const { return lastCodex_; }
    const std::optional<std::string>& lastCodexPath() const { return lastCodexPath_; }

private:
    struct Entry {
        std::uint32_t path;
        UsageRecord record;
    };
    /// One entry merged across its files, as the estimate counts it.
    struct Merged {
        Date at;
        std::int64_t tokens = 0;
        auto operator<=>(const Merged&) const = default;
    };
    struct Slot {
        std::vector<Entry> entries;
        /// The merged form in `sorted_`, if any.
        std::optional<Merged> published;
        bool dirty = false;
    };

    std::optional<LogFile> metadata(const std::string& path, const std::string& root, bool resolved);
    /// The same for an entry of an open folder whose path is already resolved.
    std::optional<LogFile> metadataAt(int folder, const std::string& folderPath, const char* name,
                                      const std::string& rootPrefix);
    /// The scan, given the file's cursor when the caller found it already.
    ScanResult scan(const LogFile& file, Cursor* known, DodiProvider provider, Date now, std::int64_t& budget);
    void consume(const DodiUsageJSON::Values& values, DodiProvider provider, const LogFile& file, std::uint64_t offset,
                 Date now);
    void forget(const std::unordered_set<std::string>& paths);
    std::uint32_t pathIndex(const std::string& path);
    void clearState();
    void markDirty(const RecordKey& key, Slot& slot);
    void retire(Slot& slot);
    void addHour(std::uint32_t path, std::int64_t hour);
    /// Brings the time-sorted view of the merged records up to date with the records.
    void updateSortedView();
    /// Saves the state unless it is the one last saved and the file is still the one written then.
    void saveCacheIfChanged();
    /// The cache file's text, or none when a value cannot be written.
    std::optional<std::string> cacheText() const;

    std::filesystem::path home_;
    std::optional<std::filesystem::path> cacheURL_;
    DodiUsageCalendar calendar_;
    std::unordered_map<std::string, Cursor> cursors_;
    std::unordered_map<RecordKey, Slot, RecordKeyHash> records_;
    std::unordered_map<std::uint32_t, std::set<std::int64_t>> historicalHours_;
    // The estimate's view, kept up to date by the changes since the last refresh rather than rebuilt: the
    // merged records sorted by time, and every historical hour with the number of files that hold it.
    std::vector<Merged> sorted_;
    std::vector<RecordKey> dirty_;
    std::vector<Merged> removed_;
    std::vector<Merged> scratch_;
    std::map<std::int64_t, int> hourCounts_;
    std::optional<DodiCodexUsage> lastCodex_;
    std::optional<std::string> lastCodexPath_;
    // Paths are kept once; records and hours refer to them by index.
    std::vector<std::string> paths_;
    std::unordered_map<std::string, std::uint32_t> pathIndices_;
    std::uint64_t generation_ = 0;
    std::uint64_t forgets_ = 0;
    // Listing buffers, kept from refresh to refresh: one for the agent's folder, one for a folder inside it.
    std::vector<char> outerListing_;
    std::vector<char> innerListing_;
    std::size_t claudeFilesFound_ = 0;
    std::uint64_t openCount_ = 0;
    std::uint64_t bytesRead_ = 0;
    // Raised by every change of the state the cache holds (cursors, records, hours, Codex figures); what was
    // saved, and the file as it stood after that save, let a refresh that changed nothing skip the write.
    std::uint64_t changes_ = 0;
    struct SavedFile {
        std::uint64_t changes = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
    };
    std::optional<SavedFile> saved_;
};

} // namespace quillabode
