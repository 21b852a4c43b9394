#include "Dodi/DodiUsageReader.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Json.hpp"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quillabode {

namespace fs = std::filesystem;

namespace {

constexpr double blockSeconds = 18'000;
constexpr std::size_t chunkBytes = 65'536;
// The last second of the year 9999, in seconds since 1970.
constexpr double latestUnixSecond = 253'402'300'799;
constexpr int cacheVersion = 2;

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<std::int64_t>::max();
    return sum;
}

// The shortest decimal text that reads back to the value, with at least one digit after the point.
std::string secondsText(double seconds) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

struct FileStatus {
    bool ok = false;
    bool symlink = false;
    bool regular = false;
    std::uint64_t size = 0;
    Date modified = Date{-std::numeric_limits<double>::max()};
    DodiUsageReader::FileIdentity identity;
};

FileStatus fileStatusIn(int folder, const char* name, bool follow) {
    FileStatus status;
    struct statx info {};
    const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return status;
    status.ok = true;
    status.symlink = S_ISLNK(info.stx_mode);
    status.regular = S_ISREG(info.stx_mode);
    status.size = info.stx_size;
    if (info.stx_mask & STATX_MTIME) {
        status.modified = Date::fromUnix(static_cast<double>(info.stx_mtime.tv_sec) + info.stx_mtime.tv_nsec / 1e9);
    }
    status.identity.created =
        (info.stx_mask & STATX_BTIME) ? static_cast<double>(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9 : 0.0;
    status.identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    status.identity.inode = info.stx_ino;
    return status;
}

FileStatus fileStatus(const fs::path& path, bool follow) { return fileStatusIn(AT_FDCWD, path.c_str(), follow); }
FileStatus fileStatusAt(int folder, const char* name) { return fileStatusIn(folder, name, false); }

bool inside(const std::string& path, const std::string& rootPrefix) {
    return path.size() > rootPrefix.size() && path.compare(0, rootPrefix.size(), rootPrefix) == 0;
}

bool stringValue(const DodiUsageJSON::Values& values, std::string_view path, std::string_view expected) {
    const auto* value = values.find(path);
    return value && value->kind == DodiUsageJSON::Value::Kind::string && value->text == expected;
}

const std::string* stringAt(const DodiUsageJSON::Values& values, std::string_view path) {
    const auto* value = values.find(path);
    return value && value->kind == DodiUsageJSON::Value::Kind::string ? &value->text : nullptr;
}

bool validDate(double secondsSince2001) {
    const double unix = secondsSince2001 + Date::unixOffset;
    return std::isfinite(secondsSince2001) && unix >= 0 && unix <= latestUnixSecond;
}

void resetLine(DodiUsageJSON::Stream& line) {
    std::string token = std::move(line.token);
    token.clear();
    line = DodiUsageJSON::Stream();
    line.token = std::move(token);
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

std::optional<std::string> DodiUsageReader::identity(const fs::path& path) {
    const FileStatus status = fileStatus(path, true);
    if (!status.ok) return std::nullopt;
    return status.identity.text();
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

// ---- discovery --------------------------------------------------------------------------------------------

std::optional<DodiUsageReader::LogFile> DodiUsageReader::metadata(const std::string& candidate,
                                                                  const std::string& rootPrefix, bool resolved) {
    FileStatus status = fileStatusIn(AT_FDCWD, candidate.c_str(), false);
    if (!status.ok) return std::nullopt;
    std::string path = candidate;
    if (status.symlink || !resolved) {
        std::error_code error;
        path = fs::canonical(candidate, error).string();
        if (error) return std::nullopt;
        status = fileStatusIn(AT_FDCWD, path.c_str(), true);
        if (!status.ok) return std::nullopt;
    }
    // A link that leads out of the agent's folder is never read.
    if (!inside(path, rootPrefix)) return std::nullopt;
    if (!status.regular) return std::nullopt;
    return LogFile{std::move(path), status.identity, status.size, status.modified};
}

namespace {

// A listed folder, read with the system's calls into a buffer the reader keeps: a refresh lists every log
// folder, and a path lookup per file from the root, or a fresh listing buffer per folder, costs more than the
// attribute read of a file that did not change.
class Listing {
public:
    struct Entry {
        std::uint64_t inode;
        std::int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };

    Listing(int parent, const char* name, std::vector<char>& buffer)
        : buffer_(buffer), fd_(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (buffer_.empty()) buffer_.resize(32'768);
    }
    ~Listing() {
        if (fd_ >= 0) ::close(fd_);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    /// The next entry other than "." and ".."; nullptr at the end or on an error (then `failed` is set).
    const Entry* next(bool& failed) {
        for (;;) {
            if (at_ >= filled_) {
                const long got = ::syscall(SYS_getdents64, fd_, buffer_.data(), buffer_.size());
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) failed = true;
                if (got <= 0) return nullptr;
                filled_ = static_cast<std::size_t>(got);
                at_ = 0;
            }
            const auto* entry = reinterpret_cast<const Entry*>(buffer_.data() + at_);
            at_ += entry->length;
            const char* name = entry->name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            return entry;
        }
    }

private:
    std::vector<char>& buffer_;
    int fd_;
    std::size_t filled_ = 0;
    std::size_t at_ = 0;
};

// The path extension is exactly "jsonl" (a name of only ".jsonl" has none).
bool hasLogExtension(std::string_view name) { return name.size() > 6 && name.substr(name.size() - 6) == ".jsonl"; }

} // namespace

std::optional<DodiUsageReader::LogFile> DodiUsageReader::metadataAt(int folder, const std::string& folderPath,
                                                                    const char* name, const std::string& rootPrefix) {
    FileStatus status = fileStatusAt(folder, name);
    if (!status.ok) return std::nullopt;
    std::string path;
    const std::size_t nameLength = std::strlen(name);
    path.reserve(folderPath.size() + 1 + nameLength);
    path.append(folderPath).append(1, '/').append(name, nameLength);
    if (status.symlink) return metadata(path, rootPrefix, false);
    if (!status.regular) return std::nullopt;
    return LogFile{std::move(path), status.identity, status.size, status.modified};
}

DodiUsageReader::Discovery DodiUsageReader::discoverClaude() {
    Discovery discovery;
    // As many as last time: growing the list file by file costs more than the attribute reads of a quiet refresh.
    discovery.files.reserve(claudeFilesFound_);
    const fs::path folder = home_ / logFolder(DodiProvider::claude);
    std::error_code error;
    if (!fs::exists(folder, error)) return discovery;
    const fs::path root = fs::canonical(folder, error);
    if (error) {
        discovery.state = DodiSourceState::unreadable;
        return discovery;
    }
    const std::string rootPath = root.string();
    const std::string rootPrefix = rootPath + "/";
    Listing entries(AT_FDCWD, rootPath.c_str(), outerListing_);
    if (!entries.isOpen()) {
        discovery.state = DodiSourceState::unreadable;
        return discovery;
    }
    bool listingFailed = false;
    while (const Listing::Entry* entry = entries.next(listingFailed)) {
        std::string project = rootPrefix + entry->name;
        int parent = entries.fd();
        const char* relative = entry->name;
        if (entry->type != DT_DIR) {
            // A link (or a name the listing could not type) is resolved; it must stay inside the folder.
            std::error_code entryError;
            const fs::path resolved = fs::canonical(project, entryError);
            if (entryError || !inside(resolved.string(), rootPrefix) || !fs::is_directory(resolved, entryError))
                continue;
            project = resolved.string();
            parent = AT_FDCWD;
            relative = project.c_str();
        }
        Listing items(parent, relative, innerListing_);
        if (!items.isOpen()) {
            listingFailed = true;
            continue;
        }
        bool itemsFailed = false;
        while (const Listing::Entry* item = items.next(itemsFailed)) {
            if (!hasLogExtension(item->name)) continue;
            if (auto file = metadataAt(items.fd(), project, item->name, rootPrefix))
                discovery.files.push_back(std::move(*file));
        }
        listingFailed = listingFailed || itemsFailed;
    }
    claudeFilesFound_ = discovery.files.size();
    std::stable_sort(discovery.files.begin(), discovery.files.end(), [](const LogFile& a, const LogFile& b) {
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.path < b.path;
    });
    discovery.state = listingFailed             ? DodiSourceState::unreadable
                      : discovery.files.empty() ? DodiSourceState::missing
                                                : DodiSourceState::ready;
    return discovery;
}

DodiUsageReader::Discovery DodiUsageReader::discoverCodex() {
    Discovery discovery;
    const fs::path folder = home_ / logFolder(DodiProvider::codex);
    std::error_code error;
    if (!fs::is_directory(folder, error)) return discovery;
    const fs::path root = fs::canonical(folder, error);
    if (error) {
        discovery.state = DodiSourceState::unreadable;
        return discovery;
    }
    const std::string rootPrefix = root.string() + "/";
    bool failed = false;
    // A walk of real folders only (links to folders are not entered), skipping hidden entries.
    std::vector<std::string> folders{root.string()};
    while (!folders.empty()) {
        const std::string current = std::move(folders.back());
        folders.pop_back();
        Listing entries(AT_FDCWD, current.c_str(), outerListing_);
        if (!entries.isOpen()) {
            failed = true;
            continue;
        }
        while (const Listing::Entry* entry = entries.next(failed)) {
            const std::string_view name = entry->name;
            if (name.front() == '.') continue;
            unsigned char type = entry->type;
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(entries.fd(), entry->name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_DIR) {
                folders.push_back(current + "/" + entry->name);
                continue;
            }
            if (name.substr(0, 8) != "rollout-" || !hasLogExtension(name)) continue;
            if (auto file = metadataAt(entries.fd(), current, entry->name, rootPrefix))
                discovery.files.push_back(std::move(*file));
        }
    }
    std::stable_sort(discovery.files.begin(), discovery.files.end(), [](const LogFile& a, const LogFile& b) {
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.path > b.path;
    });
    discovery.state = failed                    ? DodiSourceState::unreadable
                      : discovery.files.empty() ? DodiSourceState::missing
                                                : DodiSourceState::ready;
    return discovery;
}

// ---- scanning ---------------------------------------------------------------------------------------------

DodiUsageReader::ScanResult DodiUsageReader::scan(const LogFile& file, DodiProvider provider, Date now,
                                                  std::int64_t& budget) {
    return scan(file, nullptr, provider, now, budget);
}

DodiUsageReader::ScanResult DodiUsageReader::scan(const LogFile& file, Cursor* known, DodiProvider provider, Date now,
                                                  std::int64_t& budget) {
    Cursor* current = known;
    if (!current) {
        if (const auto found = cursors_.find(file.path); found != cursors_.end()) current = &found->second;
    }
    if (current) {
        // The raw identity is compared; a text from a cache that no identity of ours writes never matches.
        bool same = current->id ? *current->id == file.id : false;
        if (!current->id && current->identity == file.identity()) {
            current->id = file.id;
            same = true;
        }
        if (!same || current->offset > file.size) {
            // Replaced or truncated: everything known about it goes, and it is read again from its start.
            forget(file.path);
            current = nullptr;
        }
    }
    if (!current) {
        Cursor fresh;
        fresh.identity = file.identity();
        fresh.id = file.id;
        fresh.seen = generation_;
        current = &cursors_.emplace(file.path, std::move(fresh)).first->second;
        ++changes_;
    }
    Cursor& cursor = *current;
    const auto endState = [&cursor] {
        if (cursor.partial) return DodiSourceState::partial;
        return cursor.line.isEmpty ? DodiSourceState::ready : DodiSourceState::partial;
    };
    if (cursor.offset >= file.size) return {endState(), false};
    if (budget < 1) return {DodiSourceState::loading, true};

    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {DodiSourceState::unreadable, false};
    ++openCount_;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    static thread_local std::vector<std::uint8_t> buffer(chunkBytes);
    while (cursor.offset < file.size && budget >= 1) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>({static_cast<std::uint64_t>(budget), file.size - cursor.offset, chunkBytes}));
        const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(cursor.offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return {DodiSourceState::unreadable, false};
        }
        if (got == 0) break;
        const std::uint8_t* bytes = buffer.data();
        const std::size_t count = static_cast<std::size_t>(got);
        std::size_t at = 0;
        while (at < count) {
            const void* feed = std::memchr(bytes + at, '\n', count - at);
            const std::size_t end =
                feed ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(feed) - bytes) : count;
            if (end > at) {
                if (!cursor.line.invalid) cursor.line.accept(bytes + at, end - at);
                cursor.line.isEmpty = false;
            }
            if (!feed) break;
            if (!cursor.line.isEmpty) {
                if (cursor.line.isComplete()) {
                    consume(cursor.line.values, provider, file, cursor.committedOffset, now);
                } else {
                    cursor.partial = true;
                }
            }
            resetLine(cursor.line);
            cursor.committedOffset = cursor.offset + end + 1;
            at = end + 1;
        }
        cursor.offset += count;
        ++changes_;
        budget -= static_cast<std::int64_t>(count);
        bytesRead_ += count;
    }
    if (cursor.offset < file.size) return {DodiSourceState::loading, true};
    return {endState(), false};
}

void DodiUsageReader::consume(const DodiUsageJSON::Values& values, DodiProvider provider, const LogFile& file,
                              std::uint64_t offset, Date now) {
    if (values.empty()) return;
    const std::string* timestamp = stringAt(values, "timestamp");
    if (!timestamp) return;
    const auto time = parseISO8601(*timestamp);
    if (!time || *time < Date::fromUnix(0) || *time > now) return;

    if (provider == DodiProvider::claude) {
        if (!stringValue(values, "type", "assistant")) return;
        if (const std::string* role = stringAt(values, "message.role"); role && *role != "assistant") return;
        static constexpr std::array<std::string_view, 4> usagePaths{
            "message.usage.input_tokens", "message.usage.output_tokens", "message.usage.cache_creation_input_tokens",
            "message.usage.cache_read_input_tokens"};
        std::array<std::int64_t, 4> counts{};
        bool any = false;
        for (std::size_t i = 0; i < usagePaths.size(); ++i) {
            if (!values.find(usagePaths[i])) continue;
            const auto count = DodiUsageJSON::count(values, usagePaths[i]);
            if (!count) return;
            counts[i] = *count;
            any = true;
        }
        if (!any) return;
        std::string keyText;
        if (const std::string* id = stringAt(values, "message.id"); id && !id->empty()) {
            keyText = "message:" + *id;
        } else {
            keyText = "file:" + file.identity() + "|offset:" + std::to_string(offset);
        }
        const UsageRecord record{*time, TokenCounts{counts[0], counts[1], counts[2], counts[3]}};
        const std::uint32_t path = pathIndex(file.path);
        const RecordKey key = recordKey(keyText);
        Slot& slot = records_[key];
        markDirty(key, slot);
        auto& entries = slot.entries;
        for (Entry& entry : entries) {
            if (entry.path != path) continue;
            UsageRecord& stored = entry.record;
            stored.at = std::min(stored.at, record.at);
            stored.counts.input = std::max(stored.counts.input, record.counts.input);
            stored.counts.output = std::max(stored.counts.output, record.counts.output);
            stored.counts.cacheCreation = std::max(stored.counts.cacheCreation, record.counts.cacheCreation);
            stored.counts.cacheRead = std::max(stored.counts.cacheRead, record.counts.cacheRead);
            return;
        }
        entries.push_back(Entry{path, record});
        return;
    }

    if (!stringValue(values, "type", "event_msg") || !stringValue(values, "payload.type", "token_count")) return;
    const auto used = DodiUsageJSON::number(values, "payload.rate_limits.primary.used_percent");
    if (!used || *used < 0 || *used > 100) return;
    const auto window = DodiUsageJSON::number(values, "payload.rate_limits.primary.window_minutes");
    if (!window || !(*window > 0)) return;
    std::optional<Date> resetsAt;
    if (const auto resets = DodiUsageJSON::number(values, "payload.rate_limits.primary.resets_at");
        resets && *resets >= 0 && *resets <= latestUnixSecond) {
        resetsAt = Date::fromUnix(*resets);
    }
    if (lastCodex_ && *time < lastCodex_->observedAt) return;
    std::optional<std::string> planType;
    for (std::string_view path : {"payload.rate_limits.plan_type", "payload.plan_type", "plan_type"}) {
        if (const std::string* text = stringAt(values, path)) {
            planType = *text;
            break;
        }
    }
    lastCodex_ = DodiCodexUsage{*used, *window, resetsAt, std::move(planType), *time};
    lastCodexPath_ = file.path;
}

void DodiUsageReader::forget(const std::string& path) { forget(std::unordered_set<std::string>{path}); }

void DodiUsageReader::forget(const std::unordered_set<std::string>& paths) {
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
            if (entries.empty()) {
                retire(it->second);
                it = records_.erase(it);
                continue;
            }
            markDirty(it->first, it->second);
        }
        ++it;
    }
}

void DodiUsageReader::markDirty(const RecordKey& key, Slot& slot) {
    if (slot.dirty) return;
    slot.dirty = true;
    dirty_.push_back(key);
}

void DodiUsageReader::retire(Slot& slot) {
    if (slot.published) removed_.push_back(*slot.published);
    slot.published.reset();
}

void DodiUsageReader::addHour(std::uint32_t path, std::int64_t hour) {
    if (historicalHours_[path].insert(hour).second) ++hourCounts_[hour];
}

void DodiUsageReader::prune(Date before) {
    const TimeZone zone = calendar_.zone();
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
            if (entries.empty()) {
                retire(it->second);
                it = records_.erase(it);
                continue;
            }
            markDirty(it->first, it->second);
        }
        ++it;
    }
}

// ---- computation ------------------------------------------------------------------------------------------

void DodiUsageReader::updateSortedView() {
    std::vector<Merged> added;
    added.reserve(dirty_.size());
    for (const RecordKey& key : dirty_) {
        const auto it = records_.find(key);
        if (it == records_.end() || !it->second.dirty) continue;
        Slot& slot = it->second;
        slot.dirty = false;
        retire(slot);
        if (slot.entries.empty()) continue;
        UsageRecord merged = slot.entries.front().record;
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
    std::set_difference(sorted_.begin(), sorted_.end(), removed_.begin(), removed_.end(), std::back_inserter(scratch_));
    sorted_.clear();
    std::merge(scratch_.begin(), scratch_.end(), added.begin(), added.end(), std::back_inserter(sorted_));
    removed_.clear();
}

DodiClaudeUsage DodiUsageReader::claudeUsage(Date now, Date weekStart, const DodiPreferences& preferences,
                                             const TimeZone& zone) {
    const DodiPreferences normal = preferences.normalized();
    updateSortedView();
    // Records dated after now take no part in anything.
    const auto keptEnd =
        std::partition_point(sorted_.begin(), sorted_.end(), [now](const Merged& record) { return record.at <= now; });

    // The five-hour blocks chain over the activity times in order: the historical hours and the records.
    std::optional<Date> blockStart;
    const auto visit = [&](Date t) {
        if (!blockStart || t >= *blockStart + blockSeconds) blockStart = DodiUsageCalendar::startOfHour(zone, t);
    };
    auto record = sorted_.begin();
    for (const auto& [hourValue, files] : hourCounts_) {
        const Date hour = Date::fromUnix(static_cast<double>(hourValue));
        if (hour > now) break;
        for (; record != keptEnd && record->at < hour; ++record)
            visit(record->at);
        visit(hour);
    }
    for (; record != keptEnd; ++record)
        visit(record->at);
    if (blockStart && now >= *blockStart + blockSeconds) blockStart.reset();

    DodiClaudeUsage usage;
    if (blockStart) {
        usage.blockStart = blockStart;
        usage.resetsAt = *blockStart + blockSeconds;
        auto it =
            std::lower_bound(sorted_.begin(), keptEnd, Merged{*blockStart, std::numeric_limits<std::int64_t>::min()});
        for (; it != keptEnd && it->at < *usage.resetsAt; ++it)
            usage.blockTokens = saturatingAdd(usage.blockTokens, it->tokens);
    }
    auto it = std::lower_bound(sorted_.begin(), keptEnd, Merged{weekStart, std::numeric_limits<std::int64_t>::min()});
    for (; it != keptEnd; ++it)
        usage.weekTokens = saturatingAdd(usage.weekTokens, it->tokens);
    usage.usedPercent = static_cast<double>(usage.blockTokens) / static_cast<double>(normal.fiveHourBudget) * 100;
    usage.hasLogs = !hourCounts_.empty() || keptEnd != sorted_.begin();
    return usage;
}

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

// ---- cache ------------------------------------------------------------------------------------------------

void DodiUsageReader::clearState() {
    cursors_.clear();
    records_.clear();
    historicalHours_.clear();
    sorted_.clear();
    dirty_.clear();
    removed_.clear();
    hourCounts_.clear();
    lastCodex_.reset();
    lastCodexPath_.reset();
}

namespace {

std::optional<DodiUsageReader::RecordKey> parseKey(const std::string& text) {
    if (text.size() != 64) return std::nullopt;
    DodiUsageReader::RecordKey key{};
    for (std::size_t i = 0; i < 32; ++i) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
        if (error != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(value);
    }
    // Only the lower-case form this reader writes names a key.
    if (DodiUsageReader::hex(key) != text) return std::nullopt;
    return key;
}

std::optional<std::int64_t> nonNegativeCount(const Json& counts, const char* name, bool& invalid) {
    const Json* value = json_read::member(counts, name);
    if (!value) return std::nullopt;
    const auto number = json_read::int64(*value);
    if (!number) return std::nullopt;
    if (*number < 0) invalid = true;
    return number;
}

} // namespace

void DodiUsageReader::loadCache() {
    if (!cacheURL_) return;
    removeStaleTemporaryFiles(*cacheURL_, staleTemporaryFileSeconds, false);
    std::error_code error;
    const auto size = fs::file_size(*cacheURL_, error);
    if (error) return;
    if (size > maximumCacheBytes) return;
    const auto bytes = readWholeFile(*cacheURL_, error);
    if (!bytes) return;
    const auto document = parseJson(*bytes);
    if (!document || !document->is_object()) return;

    const Json* version = json_read::member(*document, "version");
    const Json* cursors = json_read::member(*document, "cursors");
    const Json* records = json_read::member(*document, "records");
    const Json* hours = json_read::member(*document, "historicalHours");
    if (!version || !cursors || !records || !hours) return;
    if (!cursors->is_object() || !records->is_object() || !hours->is_object()) return;
    if (json_read::int64(*version) != cacheVersion) return;

    // Everything is decoded and checked before any of it is used: a cache is taken whole or not at all.
    std::unordered_map<std::string, Cursor> newCursors;
    for (const auto& [path, stored] : cursors->items()) {
        if (!stored.is_object()) return;
        const Json* identity = json_read::member(stored, "identity");
        const Json* offset = json_read::member(stored, "offset");
        const Json* partial = json_read::member(stored, "partial");
        if (!identity || !offset || !partial) return;
        const auto identityText = json_read::string(*identity);
        const auto offsetValue = json_read::int64(*offset);
        const auto partialValue = json_read::boolean(*partial);
        if (!identityText || !offsetValue || *offsetValue < 0 || !partialValue) return;
        Cursor cursor;
        cursor.identity = *identityText;
        cursor.id = FileIdentity::parse(cursor.identity);
        cursor.offset = static_cast<std::uint64_t>(*offsetValue);
        cursor.committedOffset = cursor.offset;
        cursor.partial = *partialValue;
        newCursors.emplace(path, std::move(cursor));
    }

    struct Loaded {
        RecordKey key;
        std::string path;
        UsageRecord record;
    };
    std::vector<Loaded> loaded;
    for (const auto& [keyText, byPath] : records->items()) {
        const auto key = parseKey(keyText);
        if (!key || !byPath.is_object()) return;
        for (const auto& [path, stored] : byPath.items()) {
            if (!stored.is_object()) return;
            const Json* at = json_read::member(stored, "at");
            const Json* counts = json_read::member(stored, "counts");
            if (!at || !counts || !counts->is_object()) return;
            const auto atValue = json_read::number(*at);
            if (!atValue || !validDate(*atValue)) return;
            bool negative = false;
            const auto input = nonNegativeCount(*counts, "input", negative);
            const auto output = nonNegativeCount(*counts, "output", negative);
            const auto creation = nonNegativeCount(*counts, "cacheCreation", negative);
            const auto read = nonNegativeCount(*counts, "cacheRead", negative);
            if (!input || !output || !creation || !read || negative) return;
            loaded.push_back(Loaded{*key, path, UsageRecord{Date{*atValue}, {*input, *output, *creation, *read}}});
        }
    }

    std::vector<std::pair<std::string, std::set<std::int64_t>>> newHours;
    for (const auto& [path, list] : hours->items()) {
        if (!list.is_array()) return;
        std::set<std::int64_t> set;
        for (const Json& value : list) {
            const auto hour = json_read::int64(value);
            if (!hour || *hour < 0 || *hour > static_cast<std::int64_t>(latestUnixSecond)) return;
            set.insert(*hour);
        }
        newHours.emplace_back(path, std::move(set));
    }

    std::optional<DodiCodexUsage> codex;
    std::optional<std::string> codexPath;
    if (const Json* stored = json_read::member(*document, "codex")) {
        codex = DodiCodexUsage::fromJson(*stored);
        if (!codex) return;
        if (!validDate(codex->observedAt.secondsSinceReferenceDate)) return;
        if (codex->resetsAt && !validDate(codex->resetsAt->secondsSinceReferenceDate)) return;
        if (!std::isfinite(codex->usedPercent) || codex->usedPercent < 0 || codex->usedPercent > 100) return;
        if (!std::isfinite(codex->windowMinutes) || !(codex->windowMinutes > 0)) return;
        if (const Json* path = json_read::member(*document, "codexPath")) {
            codexPath = json_read::string(*path);
            if (!codexPath) return;
        }
    } else if (const Json* path = json_read::member(*document, "codexPath"); path && !path->is_string()) {
        return;
    }

    cursors_ = std::move(newCursors);
    for (auto& item : loaded) {
        const std::uint32_t path = pathIndex(item.path);
        Slot& slot = records_[item.key];
        markDirty(item.key, slot);
        auto& entries = slot.entries;
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == path; });
        if (same != entries.end()) {
            same->record = item.record;
        } else {
            entries.push_back(Entry{path, item.record});
        }
    }
    for (auto& [path, set] : newHours) {
        const std::uint32_t index = pathIndex(path);
        for (std::int64_t hour : set)
            addHour(index, hour);
    }
    if (codex) {
        lastCodex_ = std::move(codex);
        lastCodexPath_ = std::move(codexPath);
    }
}

void DodiUsageReader::saveCache() {
    if (!cacheURL_) return;
    // Written by hand: the records can number in the tens of thousands, and a document tree of them would
    // cost several times the text.
    std::string out;
    out.reserve(4096 + records_.size() * 200);
    char number[64];
    const auto appendDouble = [&](double value) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        if (error != std::errc()) throw JsonEncodingError("unwritable number");
        out.append(number, end);
        if (std::string_view(number, static_cast<std::size_t>(end - number)).find_first_of(".e") ==
            std::string_view::npos) {
            out += ".0";
        }
    };
    const auto appendInteger = [&](std::int64_t value) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        out.append(number, end);
        (void)error;
    };
    try {
        out += R"({"version":2,"cursors":{)";
        bool first = true;
        for (const auto& [path, cursor] : cursors_) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, path);
            out += R"(:{"identity":)";
            appendJsonString(out, cursor.identity);
            out += R"(,"offset":)";
            appendInteger(static_cast<std::int64_t>(cursor.committedOffset));
            out += R"(,"partial":)";
            out += cursor.partial ? "true" : "false";
            out += '}';
        }
        out += R"(},"records":{)";
        first = true;
        for (const auto& [key, slot] : records_) {
            const auto& entries = slot.entries;
            if (entries.empty()) continue;
            if (!first) out += ',';
            first = false;
            out += '"';
            out += hex(key);
            out += R"(":{)";
            bool firstEntry = true;
            for (const Entry& entry : entries) {
                if (!firstEntry) out += ',';
                firstEntry = false;
                appendJsonString(out, paths_[entry.path]);
                out += R"(:{"at":)";
                if (!entry.record.at.isFinite()) throw JsonEncodingError("unwritable date");
                appendDouble(entry.record.at.secondsSinceReferenceDate);
                out += R"(,"counts":{"input":)";
                appendInteger(entry.record.counts.input);
                out += R"(,"output":)";
                appendInteger(entry.record.counts.output);
                out += R"(,"cacheCreation":)";
                appendInteger(entry.record.counts.cacheCreation);
                out += R"(,"cacheRead":)";
                appendInteger(entry.record.counts.cacheRead);
                out += "}}";
            }
            out += '}';
        }
        out += R"(},"historicalHours":{)";
        first = true;
        for (const auto& [path, hours] : historicalHours_) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, paths_[path]);
            out += ":[";
            bool firstHour = true;
            for (std::int64_t hour : hours) {
                if (!firstHour) out += ',';
                firstHour = false;
                appendInteger(hour);
            }
            out += ']';
        }
        out += '}';
        if (lastCodex_) {
            out += R"(,"codex":)";
            out += encodeJson(lastCodex_->toJson(), JsonStyle::compact);
            if (lastCodexPath_) {
                out += R"(,"codexPath":)";
                appendJsonString(out, *lastCodexPath_);
            }
        }
        out += '}';
    } catch (const JsonEncodingError&) {
        return;
    }
    const std::uint64_t changes = changes_;
    try {
        // Our own file: a link in its place is replaced, never followed into a file we did not make.
        writeFileAtomically(*cacheURL_, out,
                            AtomicWriteOptions{.fileMode = 0600, .folderMode = 0700, .replaceLink = true});
    } catch (const FileError&) {
        // Not saved: the next refresh tries again even when nothing changes meanwhile.
        saved_.reset();
        return;
    }
    struct stat info {};
    if (::stat(cacheURL_->c_str(), &info) == 0) {
        saved_ = SavedFile{changes, info.st_dev, info.st_ino, info.st_size,
                           info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
    } else {
        saved_.reset();
    }
}

void DodiUsageReader::saveCacheIfChanged() {
    if (!cacheURL_) return;
    // The file must still be the one written: a cache removed or replaced by hand is written again. A state
    // just loaded is never taken as saved, so the first refresh after a start writes the file in this form.
    if (saved_ && saved_->changes == changes_) {
        struct stat info {};
        if (::stat(cacheURL_->c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == saved_->device &&
            static_cast<std::uint64_t>(info.st_ino) == saved_->inode && info.st_size == saved_->size &&
            info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec == saved_->modifiedNanoseconds)
            return;
    }
    saveCache();
}

} // namespace quillabode
