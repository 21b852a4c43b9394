#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace quillabode {

/// A failed file operation, with the path and the system's reason in its description.
class FileError : public std::runtime_error {
public:
    FileError(std::string description, std::error_code code);
    std::error_code code() const { return code_; }

private:
    std::error_code code_;
};

struct AtomicWriteOptions {
    /// Permission bits of the written file.
    unsigned fileMode = 0644;
    /// Permission bits of folders created on the way (existing folders are not changed).
    unsigned folderMode = 0755;
};

/// Replaces the file with the bytes so that a reader sees the old or the new content, never half:
/// a temporary file in the same folder, written, synced and renamed over the target.
/// Missing folders are created first. Throws FileError.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         AtomicWriteOptions options = {});

/// The whole file, or nullopt with the reason in `error` (no such file, a folder, unreadable).
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::error_code& error);

/// Creates the folder and its parents with the given mode. Throws FileError.
void createFolders(const std::filesystem::path& folder, unsigned mode = 0755);

/// Moves a damaged file aside under a name that does not exist yet ("<name><suffix>", then
/// "<name><suffix>-2", ...). Returns the new path, or nullopt when the move failed.
std::optional<std::filesystem::path> setFileAside(const std::filesystem::path& path, const std::string& suffix);

/// The same move with a chosen naming: "<name><suffix>" first, and while that or a later name is taken,
/// "<name><suffix><laterSuffix()>" with a new later suffix each try. The reason of a failure is in `error`.
std::optional<std::filesystem::path> setFileAside(const std::filesystem::path& path, const std::string& suffix,
                                                  const std::function<std::string()>& laterSuffix,
                                                  std::error_code& error);

} // namespace quillabode
