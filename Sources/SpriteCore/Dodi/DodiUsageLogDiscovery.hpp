#pragma once

#include "Dodi/DodiSourceState.hpp"
#include "Foundation/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
    };

    explicit DodiUsageLogDiscovery(std::filesystem::path home) : home_(std::move(home)) {}

    /// Claude Code's logs: the ".jsonl" files of the project folders, newest first.
    Discovery discoverClaude();
    /// Codex's "rollout-" logs anywhere under its sessions folder, newest first.
    Discovery discoverCodex();

    /// The identity text of a file: "<device>:<inode>:<creation seconds>".
    static std::optional<std::string> identity(const std::filesystem::path& path);

private:
    std::optional<LogFile> metadata(const std::string& path, const std::string& root, bool resolved);
    /// The same for an entry of an open folder whose path is already resolved.
    std::optional<LogFile> metadataAt(int folder, const std::string& folderPath, const char* name,
                                      const std::string& rootPrefix);

    std::filesystem::path home_;
    // Listing buffers, kept from refresh to refresh: one for the agent's folder, one for a folder inside it.
    std::vector<char> outerListing_;
    std::vector<char> innerListing_;
    std::size_t claudeFilesFound_ = 0;
};

} // namespace quillabode
