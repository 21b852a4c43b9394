/*
 * Finds the two agents' log files under the home folder and keeps each result, so that a repeated
 * look costs little when nothing changed. A discovery raises the shared generation, drains the
 * inotify reports into marks on the kept folders, looks at the folders it can reach, sweeps those
 * not reached, and rebuilds its file list only if something may have changed. A folder is listed
 * again when it has no watch, is marked stale or a full look is due; otherwise only its reported
 * and linked files are read again. Both discoveries share the inotify descriptor, the map of
 * watches and the listing buffer, so draining for one also marks the folders of the other.
 */
#include "Dodi/DodiUsageLogDiscovery.hpp"

#include "Dodi/DodiProvider.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace quillabode {

namespace fs = std::filesystem;

namespace {

// The shortest decimal text that reads back to the value, with at least one digit after the point.
std::string secondsText(double seconds) {
    // Fixed notation of a double can need over 300 characters; a value that does not fit this
    // buffer makes to_chars fail and comes out as "0.0".
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    // A whole number of seconds has no point in its shortest form: 1700000000 is written as
    // "1700000000.0", while 1700000000.5 stays as it is.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

} // namespace

// Writes device, inode and creation time joined by colons. The creation time tells apart two files
// that were given the same inode one after the other. `parse` compares against this exact text, so
// a change of format makes texts written before it unreadable.
std::string DodiUsageLogDiscovery::FileIdentity::text() const {
    return std::to_string(device) + ":" + std::to_string(inode) + ":" + secondsText(created);
}

// Reads back what `text` writes. For "2049:131:1700000000.5" the colons are at 4 and 8, which
// gives device 2049, inode 131 and created 1700000000.5. Text that breaks the form in any way
// yields nullopt.
std::optional<DodiUsageLogDiscovery::FileIdentity> DodiUsageLogDiscovery::FileIdentity::parse(std::string_view text) {
    const auto first = text.find(':');
    // With no first colon the search starts at npos and finds nothing, so the one check below
    // covers both a missing first and a missing second colon.
    const auto second = text.find(':', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    FileIdentity id;
    const char* end = text.data() + text.size();
    // Comparing the end pointer rejects trailing characters such as "12x". An empty or overflowing
    // number gets past it with the field left at its default, and is caught by the comparison with
    // `text()` below.
    if (std::from_chars(text.data(), text.data() + first, id.device).ptr != text.data() + first) return std::nullopt;
    if (std::from_chars(text.data() + first + 1, text.data() + second, id.inode).ptr != text.data() + second)
        return std::nullopt;
    if (std::from_chars(text.data() + second + 1, end, id.created).ptr != end) return std::nullopt;
    // Only the one text `text()` writes for an identity names it.
    if (id.text() != text) return std::nullopt;
    return id;
}

namespace {

// What one statx call tells about a path. When `ok` is false the other members hold only their
// defaults.
struct FileStatus {
    bool ok = false;
    bool symlink = false;
    bool regular = false;
    std::uint64_t size = 0;
    // The lowest possible date, so that a file whose file system reports no modification time
    // sorts after the others in a newest-first list.
    Date modified = Date{-std::numeric_limits<double>::max()};
    DodiUsageLogDiscovery::FileIdentity identity;
};

// Reads the attributes of a name relative to an open folder, or to the working directory with
// AT_FDCWD. Without `follow` a link is described itself, which is how callers notice that they
// have to resolve it.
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
    // Not all file systems record a creation time; 0.0 stands in then, and device and inode alone
    // make up the identity.
    status.identity.created =
        (info.stx_mask & STATX_BTIME) ? static_cast<double>(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9 : 0.0;
    status.identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    status.identity.inode = info.stx_ino;
    return status;
}

FileStatus fileStatus(const fs::path& path, bool follow) { return fileStatusIn(AT_FDCWD, path.c_str(), follow); }
FileStatus fileStatusAt(int folder, const char* name) { return fileStatusIn(folder, name, false); }

// True for a path strictly below the root. The prefix must end in a slash: with "/a/logs/" the
// path "/a/logs/x" is inside, while "/a/logs2/x" and the root itself are not. It compares text
// only, so callers pass canonical paths.
bool inside(const std::string& path, const std::string& rootPrefix) {
    return path.size() > rootPrefix.size() && path.compare(0, rootPrefix.size(), rootPrefix) == 0;
}

} // namespace

// Follows links, so a link and its target have the same identity. A path whose attributes cannot
// be read gives nullopt.
std::optional<std::string> DodiUsageLogDiscovery::identity(const fs::path& path) {
    const FileStatus status = fileStatus(path, true);
    if (!status.ok) return std::nullopt;
    return status.identity.text();
}

// Describes one log file by path, or gives nullopt when it is gone, leads outside the root or is
// not a regular file. `resolved` states that the folder part is already canonical, so that only
// the last name can still be a link and the costly resolution is skipped for plain files.
std::optional<DodiUsageLogDiscovery::LogFile>
DodiUsageLogDiscovery::metadata(const std::string& candidate, const std::string& rootPrefix, bool resolved) {
    ++attributeReads_;
    FileStatus status = fileStatusIn(AT_FDCWD, candidate.c_str(), false);
    if (!status.ok) return std::nullopt;
    std::string path = candidate;
    if (status.symlink || !resolved) {
        std::error_code error;
        path = fs::canonical(candidate, error).string();
        if (error) return std::nullopt;
        // The first read described the link; size, date and identity have to be those of the
        // target, which is also the path reported.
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
    // Mirrors the record that getdents64 writes, so the order and widths of the members are fixed
    // by the kernel. The name runs past its declared length of one, up to its terminating null.
    struct Entry {
        std::uint64_t inode;
        std::int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };

    // The buffer belongs to the caller and is reused, so two listings over the same buffer must
    // not be read in turns. It is sized on first use only.
    Listing(int parent, const char* name, std::vector<char>& buffer)
        : buffer_(buffer), fd_(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (buffer_.empty()) buffer_.resize(32'768);
    }
    ~Listing() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns the descriptor; a copy would close it twice.
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    /// The next entry other than "." and ".."; nullptr at the end or on an error (then `failed` is set).
    const Entry* next(bool& failed) {
        for (;;) {
            if (at_ >= filled_) {
                // Fills the buffer with as many whole records as fit. This overwrites the entries
                // handed out before, so a caller must be done with an entry, or have copied its
                // name, before asking for the next.
                const long got = ::syscall(SYS_getdents64, fd_, buffer_.data(), buffer_.size());
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) failed = true;
                if (got <= 0) return nullptr;
                filled_ = static_cast<std::size_t>(got);
                at_ = 0;
            }
            const auto* entry = reinterpret_cast<const Entry*>(buffer_.data() + at_);
            // Records vary in length and are padded, so the step comes from the record itself. It
            // is taken before the name is checked so that skipping "." and ".." still moves on.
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

// The same as `metadata` for a name in a folder that is already open: one attribute read relative
// to the descriptor, with no lookup from the root. `folderPath` must be canonical, since the path
// of a plain file is built from it without another check. `linked` tells the caller whether the
// name was a link.
std::optional<DodiUsageLogDiscovery::LogFile>
DodiUsageLogDiscovery::metadataAt(int folder, const std::string& folderPath, const char* name,
                                  const std::string& rootPrefix, bool& linked) {
    ++attributeReads_;
    FileStatus status = fileStatusAt(folder, name);
    if (!status.ok) return std::nullopt;
    std::string path;
    const std::size_t nameLength = std::strlen(name);
    path.reserve(folderPath.size() + 1 + nameLength);
    path.append(folderPath).append(1, '/').append(name, nameLength);
    linked = status.symlink;
    // A link is handed on for resolution and the check against the root, which counts as a second
    // attribute read.
    if (status.symlink) return metadata(path, rootPrefix, false);
    if (!status.regular) return std::nullopt;
    return LogFile{std::move(path), status.identity, status.size, status.modified};
}

namespace {

// What a folder's watch reports: its entries coming and going, a file's contents or attributes changing, and
// the folder itself going. Links are not followed: a watched folder is a real one.
constexpr std::uint32_t folderReports = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// Reports after which the kept list of names may be wrong, so that the folder must be listed
// again. A changed content or attribute is left out: it needs only that one file read again.
constexpr std::uint32_t entryReports =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW;
// More reported files than this in one folder and it is listed again instead.
constexpr std::size_t dirtyLimit = 64;

} // namespace

// Decides by file system type whether inotify can be relied on. On network and user-space file
// systems a change made elsewhere, say by another machine, raises no report here, so their folders
// go unwatched and are listed at every look.
bool DodiUsageLogDiscovery::watchHearsEveryChange(std::int64_t fileSystemType) {
    // The cast keeps the low 32 bits, so a type such as 0xFF534D42 matches even where the system's
    // signed field holds it as a negative number.
    switch (static_cast<std::uint32_t>(fileSystemType)) {
    case 0x6969u:     // NFS
    case 0x517Bu:     // SMB
    case 0xFF534D42u: // CIFS
    case 0xFE534D42u: // SMB2
    case 0x65735546u: // FUSE (sshfs and the like)
    case 0x01021997u: // 9P
    case 0x00C36400u: // Ceph
    case 0x5346414Fu: // AFS
    case 0x6B414653u: // kAFS
    case 0x73757245u: // Coda
    case 0x47504653u: // GPFS
    case 0x013111A8u: // IBRIX
    case 0x0BD00BD0u: // Lustre
        return false;
    default: return true;
    }
}

namespace {

bool watchHearsEveryChangeAt(const std::string& path) {
    struct statfs info {};
    // When the type cannot be read the folder counts as unwatchable: this costs a listing per look
    // but misses nothing.
    if (::statfs(path.c_str(), &info) != 0) return false;
    return DodiUsageLogDiscovery::watchHearsEveryChange(static_cast<std::int64_t>(info.f_type));
}

} // namespace

// The descriptor does not block, which lets `drainReports` read until nothing is left. If it
// cannot be created it stays negative, and discovery works without watches by listing everything
// each time.
DodiUsageLogDiscovery::DodiUsageLogDiscovery(fs::path home) : home_(std::move(home)) {
    reports_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

DodiUsageLogDiscovery::~DodiUsageLogDiscovery() {
    if (reports_ >= 0) ::close(reports_);
}

// Turns the queued reports into marks on the kept folders without reading any file. It has to run
// before the looks, which act on `stale` and `dirty`.
void DodiUsageLogDiscovery::drainReports() {
    if (reports_ < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // Several reports arrive per read. An empty queue ends the loop as an error (EAGAIN), as
        // any other failure does.
        const ssize_t got = ::read(reports_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            const auto* report = reinterpret_cast<const inotify_event*>(buffer + at);
            // The name after the header is padded and `len` counts the padding. Stepping here,
            // before the mask is examined, lets the branches below use `continue`.
            at += sizeof(inotify_event) + report->len;
            // An overflow belongs to no single watch, so it is handled before the lookup by watch
            // number.
            if (report->mask & IN_Q_OVERFLOW) {
                // Reports were lost: nothing kept can be trusted.
                for (auto& [wd, folder] : watched_)
                    folder->stale = true;
                continue;
            }
            const auto it = watched_.find(report->wd);
            // Reports of a watch that was already removed can still be queued, among them the
            // IN_IGNORED that the removal itself causes.
            if (it == watched_.end()) continue;
            Folder& folder = *it->second;
            // The kernel has already dropped this watch, so the entry is only forgotten, without a
            // call to remove it.
            if (report->mask & IN_IGNORED) {
                // The folder went (or its file system): the next look watches whatever stands there then.
                folder.watch = -1;
                folder.stale = true;
                watched_.erase(it);
                continue;
            }
            if (report->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The watch follows the folder where it went; whatever stands at its path next is watched anew.
                unwatch(folder);
                folder.stale = true;
                continue;
            }
            // A report without a name is about the folder itself and names no file that could be
            // read alone.
            if (report->len == 0 || (report->mask & entryReports)) {
                folder.stale = true;
                continue;
            }
            // A stale folder is listed in full anyway, so collecting names for it would be wasted.
            if (folder.stale) continue;
            const std::string_view name(report->name);
            // A log being appended to reports many changes between two looks; one entry, and so
            // one attribute read, is enough for them all.
            if (std::find(folder.dirty.begin(), folder.dirty.end(), name) != folder.dirty.end()) continue;
            if (folder.dirty.size() >= dirtyLimit) {
                folder.stale = true;
                folder.dirty.clear();
                continue;
            }
            folder.dirty.emplace_back(name);
        }
    }
}

// Must run before a watched folder is erased, because `watched_` holds a pointer to it. Without a
// watch it does nothing.
void DodiUsageLogDiscovery::unwatch(Folder& folder) {
    if (folder.watch < 0) return;
    watched_.erase(folder.watch);
    ::inotify_rm_watch(reports_, folder.watch);
    folder.watch = -1;
}

// Drops the folders that the current discovery did not reach. Each discovery raises the generation
// and sweeps only its own map, so the other agent's folders, with their older generation, are left
// alone.
void DodiUsageLogDiscovery::sweep(Folders& folders) {
    for (auto it = folders.begin(); it != folders.end();) {
        if (it->second.seen == generation_) {
            ++it;
            continue;
        }
        unwatch(it->second);
        it = folders.erase(it);
    }
}

// Reads a folder afresh and replaces everything kept about it. The kind decides what counts: the
// Claude root yields only names of projects, a project only its log files, and a Codex folder both
// subfolders and rollout files.
void DodiUsageLogDiscovery::list(Folder& folder, const std::string& path, Kind kind, const std::string& rootPrefix) {
    folder.subfolders.clear();
    folder.links.clear();
    folder.files.clear();
    folder.dirty.clear();
    folder.failed = false;
    folder.opened = false;
    folder.stale = false;
    Listing entries(AT_FDCWD, path.c_str(), listing_);
    if (!entries.isOpen()) {
        // Staying stale makes the next look try again. `opened` stays false, which lets the caller
        // tell a folder that cannot be opened from one whose listing broke off midway.
        folder.failed = true;
        folder.stale = true;
        return;
    }
    folder.opened = true;
    bool failed = false;
    while (const Listing::Entry* entry = entries.next(failed)) {
        const std::string_view name = entry->name;
        switch (kind) {
        case Kind::claudeRoot:
            if (entry->type == DT_DIR) {
                folder.subfolders.emplace_back(name);
            } else {
                // Everything that is not plainly a directory lands here, ordinary files and
                // untyped names included; `discoverClaude` resolves them and keeps only
                // directories.
                folder.links.emplace_back(name);
            }
            break;
        case Kind::claudeProject: {
            if (!hasLogExtension(name)) break;
            bool linked = false;
            if (auto file = metadataAt(entries.fd(), path, entry->name, rootPrefix, linked))
                folder.files.push_back(Item{std::string(name), std::move(*file), linked});
            break;
        }
        case Kind::codex: {
            if (name.front() == '.') break;
            unsigned char type = entry->type;
            // Some file systems leave the type out of the listing. One attribute read settles it;
            // anything neither folder nor link passes as a regular file here, and `metadataAt`
            // later drops what is not.
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(entries.fd(), entry->name, &info, AT_SYMLINK_NOFOLLOW) != 0) break;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_DIR) {
                folder.subfolders.emplace_back(name);
                break;
            }
            if (name.substr(0, 8) != "rollout-" || !hasLogExtension(name)) break;
            bool linked = false;
            if (auto file = metadataAt(entries.fd(), path, entry->name, rootPrefix, linked))
                folder.files.push_back(Item{std::string(name), std::move(*file), linked});
            break;
        }
        }
    }
    // A listing that failed is not kept: the next look lists the folder again.
    folder.failed = failed;
    folder.stale = failed;
}

// Brings one folder up to date by the cheapest means that suffices and marks it as reached.
// `changed` is only ever set here, so one flag can gather the results of many looks. The returned
// pointer is kept by the callers until the folder is swept.
DodiUsageLogDiscovery::Folder* DodiUsageLogDiscovery::look(Folders& folders, const std::string& path, Kind kind,
                                                           const std::string& rootPrefix, bool full, bool watch,
                                                           bool& changed) {
    Folder& folder = folders[path];
    folder.seen = generation_;
    // The file system is asked last, and only for a folder that has no watch yet.
    if (watch && watchesFolders && reports_ >= 0 && folder.watch < 0 && watchHearsEveryChangeAt(path)) {
        // The watch comes before the listing, so that no change after the listing goes unreported.
        const int wd = ::inotify_add_watch(reports_, path.c_str(), folderReports);
        // A folder reached twice (a bind mount) has one watch, which its first path keeps.
        if (wd >= 0 && watched_.emplace(wd, &folder).second) {
            folder.watch = wd;
            // Whatever was listed before the watch existed may have changed unheard, so it is
            // listed once more.
            folder.stale = true;
        }
    }
    // A listing counts as a change without comparing the files, so while folders go unwatched the
    // version of the discovery rises at every look.
    if (folder.watch < 0 || folder.stale || full) {
        list(folder, path, kind, rootPrefix);
        changed = true;
        return &folder;
    }
    for (const std::string& name : folder.dirty) {
        const auto item =
            std::find_if(folder.files.begin(), folder.files.end(), [&](const Item& each) { return each.name == name; });
        // A name not listed comes with a report of its creation, which lists the folder again.
        if (item == folder.files.end()) continue;
        changed = true;
        if (auto file = metadata(path + "/" + name, rootPrefix, true)) {
            item->file = std::move(*file);
        } else {
            // The file is gone or no longer a regular file inside the root.
            folder.files.erase(item);
        }
    }
    folder.dirty.clear();
    // A link's target is watched nowhere: it is read at every look.
    std::erase_if(folder.files, [&](Item& item) {
        if (!item.linked) return false;
        changed = true;
        auto file = metadata(path + "/" + item.name, rootPrefix, true);
        if (!file) return true;
        item.file = std::move(*file);
        return false;
    });
    return &folder;
}

namespace {

// Says whether kept folders are to be listed regardless of their marks, and notes the time if so.
// Without watching it is always due, as it is at the first look. With an interval of 300 seconds,
// looks at 0, 200 and 310 seconds are full, not full and full.
bool fullLookDue(std::chrono::steady_clock::time_point& last, std::chrono::seconds interval, bool watching) {
    const auto now = std::chrono::steady_clock::now();
    if (watching && last != std::chrono::steady_clock::time_point{} && now - last < interval) return false;
    last = now;
    return true;
}

// Completes a rebuilt list: raises the version, sorts and sets the state. Files come newest first
// in both cases; the flag only decides which path leads among equal dates. With it "/a/2" comes
// before "/a/1", without it after.
void settleDiscovery(DodiUsageLogDiscovery::Discovery& discovery, bool failed, bool newestFirstByPathDescending) {
    ++discovery.version;
    std::stable_sort(discovery.files.begin(), discovery.files.end(),
                     [newestFirstByPathDescending](const auto& a, const auto& b) {
                         if (a.modified != b.modified) return a.modified > b.modified;
                         return newestFirstByPathDescending ? a.path > b.path : a.path < b.path;
                     });
    // A failure outranks the files that were found: they stay in the list, but the state says that
    // it may be incomplete.
    discovery.state = failed                    ? DodiSourceState::unreadable
                      : discovery.files.empty() ? DodiSourceState::missing
                                                : DodiSourceState::ready;
}

} // namespace

// Looks at the root's direct subfolders, and at links to folders inside the root, for log files;
// it goes no deeper. The reference returned is to the kept result, which the next call updates in
// place.
const DodiUsageLogDiscovery::Discovery& DodiUsageLogDiscovery::discoverClaude() {
    ++generation_;
    drainReports();
    const bool watching = watchesFolders && reports_ >= 0;
    const bool full = fullLookDue(claudeFullLook_, fullLookInterval, watching);
    Discovery& discovery = claude_;
    // Ends a look that found no usable root. The sweep drops the folders not reached in this
    // generation, with their watches, and clearing the looked-at list leaves no pointers to them.
    const auto nothing = [&](DodiSourceState state) -> const Discovery& {
        sweep(claudeFolders_);
        discovery.files.clear();
        discovery.state = state;
        ++discovery.version;
        claudeLooked_.clear();
        return discovery;
    };
    const fs::path folder = home_ / logFolder(DodiProvider::claude);
    std::error_code error;
    if (!fs::exists(folder, error)) return nothing(DodiSourceState::missing);
    const fs::path root = fs::canonical(folder, error);
    if (error) return nothing(DodiSourceState::unreadable);
    const std::string rootPath = root.string();
    const std::string rootPrefix = rootPath + "/";

    bool changed = false;
    std::vector<Folder*> looked;
    looked.reserve(claudeLooked_.size());
    Folder* top = look(claudeFolders_, rootPath, Kind::claudeRoot, rootPrefix, full, watching, changed);
    if (!top->opened) return nothing(DodiSourceState::unreadable);
    bool listingFailed = top->failed;
    for (const std::string& name : top->subfolders) {
        Folder* project =
            look(claudeFolders_, rootPrefix + name, Kind::claudeProject, rootPrefix, full, watching, changed);
        listingFailed = listingFailed || project->failed;
        looked.push_back(project);
    }
    for (const std::string& name : top->links) {
        // A link (or a name the listing could not type) is resolved; it must stay inside the folder.
        std::error_code entryError;
        const fs::path resolved = fs::canonical(rootPrefix + name, entryError);
        if (entryError || !inside(resolved.string(), rootPrefix) || !fs::is_directory(resolved, entryError)) continue;
        // A linked project is always listed in full and never watched, so one such link is enough
        // to rebuild the list at every call.
        Folder* project =
            look(claudeFolders_, resolved.string(), Kind::claudeProject, rootPrefix, true, false, changed);
        listingFailed = listingFailed || project->failed;
        looked.push_back(project);
    }
    const std::size_t before = claudeFolders_.size();
    sweep(claudeFolders_);
    // A removed project shows as a smaller map or a different sequence of folders, even when none
    // of the remaining ones changed.
    changed = changed || claudeFolders_.size() != before || looked != claudeLooked_;
    claudeLooked_ = std::move(looked);
    // Nothing changed: list, state and version stay as they were, so an equal version means an
    // equal result.
    if (!changed) return discovery;
    discovery.files.clear();
    for (const Folder* project : claudeLooked_) {
        for (const Item& item : project->files)
            discovery.files.push_back(item.file);
    }
    settleDiscovery(discovery, listingFailed, false);
    return discovery;
}

// Works like `discoverClaude` but walks the whole tree below the root and takes rollout files at
// any depth.
const DodiUsageLogDiscovery::Discovery& DodiUsageLogDiscovery::discoverCodex() {
    ++generation_;
    drainReports();
    const bool watching = watchesFolders && reports_ >= 0;
    const bool full = fullLookDue(codexFullLook_, fullLookInterval, watching);
    Discovery& discovery = codex_;
    const auto nothing = [&](DodiSourceState state) -> const Discovery& {
        sweep(codexFolders_);
        discovery.files.clear();
        discovery.state = state;
        ++discovery.version;
        codexLooked_.clear();
        return discovery;
    };
    const fs::path folder = home_ / logFolder(DodiProvider::codex);
    std::error_code error;
    if (!fs::is_directory(folder, error)) return nothing(DodiSourceState::missing);
    const fs::path root = fs::canonical(folder, error);
    if (error) return nothing(DodiSourceState::unreadable);
    const std::string rootPrefix = root.string() + "/";
    bool failed = false;
    bool changed = false;
    std::vector<Folder*> looked;
    looked.reserve(codexLooked_.size());
    // A walk of real folders only (links to folders are not entered), skipping hidden entries.
    std::vector<std::string> paths{root.string()};
    // The vector serves as a stack, so the walk goes depth first without recursion. Unchanged
    // folders keep their subfolders in the same order, so the walk repeats the same sequence and
    // can be compared with the last one.
    while (!paths.empty()) {
        const std::string current = std::move(paths.back());
        paths.pop_back();
        Folder* here = look(codexFolders_, current, Kind::codex, rootPrefix, full, watching, changed);
        // One unreadable folder does not stop the walk; it only makes the final state unreadable.
        failed = failed || here->failed;
        looked.push_back(here);
        for (const std::string& name : here->subfolders)
            paths.push_back(current + "/" + name);
    }
    const std::size_t before = codexFolders_.size();
    sweep(codexFolders_);
    changed = changed || codexFolders_.size() != before || looked != codexLooked_;
    codexLooked_ = std::move(looked);
    if (!changed) return discovery;
    discovery.files.clear();
    for (const Folder* here : codexLooked_) {
        for (const Item& item : here->files)
            discovery.files.push_back(item.file);
    }
    settleDiscovery(discovery, failed, true);
    return discovery;
}

} // namespace quillabode
