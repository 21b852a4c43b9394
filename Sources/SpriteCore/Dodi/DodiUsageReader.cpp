#include "Dodi/DodiUsageReader.hpp"

#include "Dodi/DodiUsageReaderShared.hpp"
#include "Foundation/AtomicFile.hpp"

#include <sodium.h>

#include <charconv>
#include <cstring>

namespace quillabode {

namespace fs = std::filesystem;

using DodiUsageReaderShared::blockSeconds;

namespace {

// The shortest decimal text that reads back to the value, with at least one digit after the point.
std::string secondsText(double seconds) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

} // namespace

std::size_t DodiUsageReader::RecordKeyHash::operator()(const RecordKey& key) const noexcept {
    std::size_t value;
    std::memcpy(&value, key.data(), sizeof value);
    return value;
}

DodiUsageReader::DodiUsageReader(fs::path home, std::optional<fs::path> cacheURL, DodiUsageCalendar calendar)
    : home_(home.lexically_normal()), cacheURL_(std::move(cacheURL)), calendar_(std::move(calendar)) {
    if (home_.has_filename() == false && home_.has_parent_path() && home_ != home_.root_path()) {
        home_ = home_.parent_path();
    }
    rateLimitsURL = home_ / ".local/share/Velvetmarbles/claude-rate-limits.json";
    loadCache();
}

std::string DodiUsageReader::hex(const RecordKey& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(64, '0');
    for (std::size_t i = 0; i < key.size(); ++i) {
        text[2 * i] = digits[key[i] >> 4];
        text[2 * i + 1] = digits[key[i] & 15];
    }
    return text;
}

DodiUsageReader::RecordKey DodiUsageReader::recordKey(std::string_view text) {
    RecordKey key{};
    crypto_hash_sha256(key.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return key;
}

std::string DodiUsageReader::FileIdentity::text() const {
    return std::to_string(device) + ":" + std::to_string(inode) + ":" + secondsText(created);
}

std::optional<DodiUsageReader::FileIdentity> DodiUsageReader::FileIdentity::parse(std::string_view text) {
    const auto first = text.find(':');
    const auto second = text.find(':', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    FileIdentity id;
    const char* end = text.data() + text.size();
    if (std::from_chars(text.data(), text.data() + first, id.device).ptr != text.data() + first) return std::nullopt;
    if (std::from_chars(text.data() + first + 1, text.data() + second, id.inode).ptr != text.data() + second)
        return std::nullopt;
    if (std::from_chars(text.data() + second + 1, end, id.created).ptr != end) return std::nullopt;
    // Only the one text this reader writes for an identity names it.
    if (id.text() != text) return std::nullopt;
    return id;
}

std::uint32_t DodiUsageReader::pathIndex(const std::string& path) {
    const auto [it, inserted] = pathIndices_.try_emplace(path, static_cast<std::uint32_t>(paths_.size()));
    if (inserted) paths_.push_back(path);
    return it->second;
}

std::map<std::string, DodiUsageReader::UsageRecord> DodiUsageReader::records(const RecordKey& key) const {
    std::map<std::string, UsageRecord> map;
    if (const auto it = records_.find(key); it != records_.end()) {
        for (const Entry& entry : it->second.entries)
            map.emplace(paths_[entry.path], entry.record);
    }
    return map;
}

std::set<std::int64_t> DodiUsageReader::historicalHours(const std::string& path) const {
    const auto index = pathIndices_.find(path);
    if (index == pathIndices_.end()) return {};
    const auto it = historicalHours_.find(index->second);
    return it == historicalHours_.end() ? std::set<std::int64_t>{} : it->second;
}

DodiUsageSnapshot DodiUsageReader::refresh(Date now, const DodiPreferences& preferences) {
    const TimeZone zone = calendar_.zone();
    ++generation_;
    const Discovery codex = discoverCodex();
    const Discovery claude = discoverClaude();

    // Each discovered file's cursor is marked seen (and kept for its scan); a cursor left unmarked belongs to a
    // file that vanished.
    const auto mark = [this](const std::vector<LogFile>& files) {
        std::vector<Cursor*> found(files.size(), nullptr);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (const auto it = cursors_.find(files[i].path); it != cursors_.end()) {
                it->second.seen = generation_;
                found[i] = &it->second;
            }
        }
        return found;
    };
    const std::vector<Cursor*> codexCursors = mark(codex.files);
    const std::vector<Cursor*> claudeCursors = mark(claude.files);
    std::unordered_set<std::string> vanished;
    for (const auto& [path, cursor] : cursors_) {
        if (cursor.seen != generation_) vanished.insert(path);
    }
    // Erasing other cursors keeps the marked ones where they are.
    forget(vanished);
    // A scan that forgets a replaced file may erase a cursor found here (a path can be listed twice through a
    // linked folder): from then on the scans look their cursors up.
    const std::uint64_t forgetsMarked = forgets_;
    const auto known = [&](const std::vector<Cursor*>& cursors, std::size_t i) {
        return forgets_ == forgetsMarked ? cursors[i] : nullptr;
    };
    if (lastCodexPath_) {
        const auto it = cursors_.find(*lastCodexPath_);
        const auto named = [this](const LogFile& file) { return file.path == *lastCodexPath_; };
        const bool live = (it != cursors_.end() && it->second.seen == generation_) ||
                          std::any_of(codex.files.begin(), codex.files.end(), named) ||
                          std::any_of(claude.files.begin(), claude.files.end(), named);
        if (!live) {
            lastCodex_.reset();
            lastCodexPath_.reset();
            ++changes_;
        }
    }

    std::int64_t budget = static_cast<std::int64_t>(std::min<std::uint64_t>(
        maximumScanBytes, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    DodiSourceState codexSource = codex.state;
    bool codexBacklog = false;
    if (!codex.files.empty()) {
        const ScanResult result = scan(codex.files.front(), known(codexCursors, 0), DodiProvider::codex, now, budget);
        codexSource = result.state;
        codexBacklog = result.hasMore;
    }

    DodiSourceState claudeSource = claude.state;
    bool claudeBacklog = false;
    for (std::size_t i = 0; i < claude.files.size(); ++i) {
        const ScanResult result = scan(claude.files[i], known(claudeCursors, i), DodiProvider::claude, now, budget);
        switch (result.state) {
        case DodiSourceState::partial:
            if (claudeSource != DodiSourceState::unreadable) claudeSource = DodiSourceState::partial;
            break;
        case DodiSourceState::loading:
            if (claudeSource == DodiSourceState::ready) claudeSource = DodiSourceState::loading;
            break;
        case DodiSourceState::unreadable: claudeSource = DodiSourceState::unreadable; break;
        case DodiSourceState::ready:
        case DodiSourceState::missing: break;
        }
        claudeBacklog = claudeBacklog || result.hasMore;
    }

    const Date weekStart = DodiUsageCalendar::startOfWeek(zone, now);
    if (foldsOldRecords) prune(weekStart - blockSeconds);
    const DodiPreferences normal = preferences.normalized();
    const DodiClaudeUsage estimate = claudeUsage(now, weekStart, normal, zone);

    std::optional<DodiClaudeUsage> exact;
    std::error_code error;
    if (const auto bytes = readWholeFile(rateLimitsURL, error)) exact = DodiClaudeUsage::exact(*bytes, now);

    DodiUsageSnapshot snapshot;
    snapshot.at = now;
    snapshot.codex = lastCodex_;
    if (exact) {
        snapshot.claude = *exact;
        snapshot.claudeSource = DodiSourceState::ready;
    } else {
        snapshot.claude = estimate;
        snapshot.claudeSource =
            claudeBacklog && claudeSource != DodiSourceState::unreadable ? DodiSourceState::loading : claudeSource;
    }
    snapshot.isLoading = codexBacklog || claudeBacklog;
    snapshot.codexSource = codexSource;
    saveCacheIfChanged();
    return snapshot;
}

} // namespace quillabode
