#pragma once

#include "Dodi/DodiSourceState.hpp"
#include "Foundation/Date.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillabode {

/// Finds the coding agents' log files under a home folder, in the order they are read.
class DodiUsageLogDiscovery {
public:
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
        /// Raised whenever `files` is made anew, so that what a caller keeps beside it knows when to follow.
        std::uint64_t version = 0;
    };

    explicit DodiUsageLogDiscovery(std::filesystem::path home);
    ~DodiUsageLogDiscovery();
    DodiUsageLogDiscovery(const DodiUsageLogDiscovery&) = delete;
    DodiUsageLogDiscovery& operator=(const DodiUsageLogDiscovery&) = delete;

    /// Claude Code's logs: the ".jsonl" files of the project folders, newest first. Valid until the next call.
    const Discovery& discoverClaude();
    /// Codex's "rollout-" logs anywhere under its sessions folder, newest first. Valid until the next call.
    const Discovery& discoverCodex();

    /// Whether the log folders are watched for changes (inotify). A watched folder from which no change was
    /// reported since the last discovery keeps what was found in it, without a listing or an attribute read;
    /// a folder that cannot be watched (the system's limit, a link, a network file system) is listed, and its files'
    /// attributes are read, at every discovery, and so is every folder after a lost report.
    bool watchesFolders = true;
    /// However quiet the watches, every folder is listed and every file's attributes read again at least this
    /// often: a change the system does not report (a write through a hard link kept outside the log folders) is
    /// seen within that time.
    std::chrono::seconds fullLookInterval{300};

    /// Whether a watch on a folder of a file system of this type (`statfs`'s `f_type`) hears of every change
    /// to it. Network and user-space file systems are changed by others without a word to this kernel, so
    /// their folders are listed, and their files' attributes read, at every discovery.
    static bool watchHearsEveryChange(std::int64_t fileSystemType);

    /// How many times a log file's attributes were read since the discovery was made.
    std::uint64_t attributeReads() const { return attributeReads_; }

    /// The identity text of a file: "<device>:<inode>:<creation seconds>".
    static std::optional<std::string> identity(const std::filesystem::path& path);

private:
    enum class Kind { claudeRoot, claudeProject, codex };
    struct Item {
        std::string name;
        LogFile file;
        /// Found through a link: the link's target is not watched, so it is read again at every look.
        bool linked = false;
    };
    /// One folder as last looked at.
    struct Folder {
        int watch = -1;
        /// To be listed again, and its files' attributes read: new, changed or not to be trusted.
        bool stale = true;
        /// The last listing could be started, and it ran to its end.
        bool opened = false;
        bool failed = false;
        std::uint64_t seen = 0;
        /// Files whose attributes were reported changed.
        std::vector<std::string> dirty;
        /// Real folders inside, by name.
        std::vector<std::string> subfolders;
        /// Entries that are links (or of no known type): resolved at every look.
        std::vector<std::string> links;
        std::vector<Item> files;
    };
    using Folders = std::unordered_map<std::string, Folder>;

    std::optional<LogFile> metadata(const std::string& path, const std::string& root, bool resolved);
    /// The same for an entry of an open folder whose path is already resolved; `linked` tells whether the entry
    /// is a link.
    std::optional<LogFile> metadataAt(int folder, const std::string& folderPath, const char* name,
                                      const std::string& rootPrefix, bool& linked);

    /// Takes the changes the watches reported.
    void drainReports();
    /// The folder at `path` of `folders`, looked at again as far as its watch asks (in `full`, or unwatched,
    /// listed anew); `changed` is set when anything in it was looked at.
    Folder* look(Folders& folders, const std::string& path, Kind kind, const std::string& rootPrefix, bool full,
                 bool watch, bool& changed);
    void list(Folder& folder, const std::string& path, Kind kind, const std::string& rootPrefix);
    /// Forgets the folders not looked at by the discovery that just ran.
    void sweep(Folders& folders);
    void unwatch(Folder& folder);

    std::filesystem::path home_;
    // Listing buffers, kept from discovery to discovery.
    std::vector<char> listing_;
    Folders claudeFolders_;
    Folders codexFolders_;
    /// The inotify instance, or -1 when folders are not watched.
    int reports_ = -1;
    std::unordered_map<int, Folder*> watched_;
    std::uint64_t generation_ = 0;
    std::chrono::steady_clock::time_point claudeFullLook_{};
    std::chrono::steady_clock::time_point codexFullLook_{};
    Discovery claude_;
    Discovery codex_;
    // The folders whose files the last discoveries gave, in order.
    std::vector<Folder*> claudeLooked_;
    std::vector<Folder*> codexLooked_;
    std::uint64_t attributeReads_ = 0;
};

} // namespace quillabode
