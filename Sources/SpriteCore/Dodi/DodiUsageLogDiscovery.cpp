#include "Dodi/DodiUsageLogDiscovery.hpp"

#include "Dodi/DodiProvider.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quillabode {

namespace fs = std::filesystem;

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

std::string DodiUsageLogDiscovery::FileIdentity::text() const {
    return std::to_string(device) + ":" + std::to_string(inode) + ":" + secondsText(created);
}

std::optional<DodiUsageLogDiscovery::FileIdentity> DodiUsageLogDiscovery::FileIdentity::parse(std::string_view text) {
    const auto first = text.find(':');
    const auto second = text.find(':', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    FileIdentity id;
    const char* end = text.data() + text.size();
    if (std::from_chars(text.data(), text.data() + first, id.device).ptr != text.data() + first) return std::nullopt;
    if (std::from_chars(text.data() + first + 1, text.data() + second, id.inode).ptr != text.data() + second)
        return std::nullopt;
    if (std::from_chars(text.data() + second + 1, end, id.created).ptr != end) return std::nullopt;
    // Only the one text `text()` writes for an identity names it.
    if (id.text() != text) return std::nullopt;
    return id;
}

namespace {

struct FileStatus {
    bool ok = false;
    bool symlink = false;
    bool regular = false;
    std::uint64_t size = 0;
    Date modified = Date{-std::numeric_limits<double>::max()};
    DodiUsageLogDiscovery::FileIdentity identity;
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

} // namespace

std::optional<std::string> DodiUsageLogDiscovery::identity(const fs::path& path) {
    const FileStatus status = fileStatus(path, true);
    if (!status.ok) return std::nullopt;
    return status.identity.text();
}

std::optional<DodiUsageLogDiscovery::LogFile>
DodiUsageLogDiscovery::metadata(const std::string& candidate, const std::string& rootPrefix, bool resolved) {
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

std::optional<DodiUsageLogDiscovery::LogFile> DodiUsageLogDiscovery::metadataAt(int folder,
                                                                                const std::string& folderPath,
                                                                                const char* name,
                                                                                const std::string& rootPrefix) {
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

DodiUsageLogDiscovery::Discovery DodiUsageLogDiscovery::discoverClaude() {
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

DodiUsageLogDiscovery::Discovery DodiUsageLogDiscovery::discoverCodex() {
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

} // namespace quillabode
