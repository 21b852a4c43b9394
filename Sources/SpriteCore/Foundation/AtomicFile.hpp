#pragma once

#include <cstddef>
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
    /// Whether the bytes reach the disk before the rename. A file that is rewritten often and only read as a
    /// whole-or-nothing view may skip it: readers still never see half a file.
    bool durable = true;
    /// Whether a symbolic link at the path is replaced by the new file instead of written through. A file the
    /// program alone owns sets it, so that a link planted in its place never leads a write into a file the
    /// program did not create.
    bool replaceLink = false;
};

/// A private file the program alone owns, in private folders: a link planted in its place is replaced, never
/// written through, and the mode is set on the new file before it takes the path.
inline AtomicWriteOptions ownFileOptions(unsigned mode) {
    return {.fileMode = mode, .folderMode = 0700, .replaceLink = true};
}

/// Replaces the file with the bytes so that a reader sees the old or the new content, never half:
/// a temporary file in the same folder, written, synced and renamed over the target.
/// Missing folders are created first. A path that is a symbolic link is written through: the link stays
/// and its target gets the bytes (unless `replaceLink`). Throws FileError.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, AtomicWriteOptions options = {});

/// How long an interrupted write's temporary file is left alone: one younger may still be written.
inline constexpr int staleTemporaryFileSeconds = 60;

/// Removes the temporary files that writes of this path interrupted (".<name>.XXXXXX" beside the file,
/// the pattern writeFileAtomically uses) once they are older than the given age. Files of any other
/// name are never touched; failures are ignored. A store calls this when it loads. `followLink` as the
/// store's writes do: false for a store written with `replaceLink`.
void removeStaleTemporaryFiles(const std::filesystem::path& path, int olderThanSeconds = staleTemporaryFileSeconds,
                               bool followLink = true);

/// Makes way for a store to replace its file: nothing to do when the file is missing or `holdsData`
/// accepts its bytes; a file it refuses, and anything that is no regular file or is too large
/// (UnusableFile), is set aside first ("<name><suffix>", then "-2", ...). Throws
/// FileError, with the file left where it is, when the file is there but cannot be read or cannot be set
/// aside: the store must write nothing then.
void makeWayForReplacing(const std::filesystem::path& path, const std::function<bool(std::string_view)>& holdsData,
                         const std::string& asideSuffix);

/// Far above any file a store of ours writes: a larger one is not ours.
inline constexpr std::size_t largestStoreFile = 64 * 1024 * 1024;

/// What readWholeFile says of a path that holds something, but nothing a store could have written.
enum class UnusableFile {
    /// A pipe, a device or a socket (or a link to one).
    notRegular = 1,
    /// A regular file longer than the reader's limit.
    tooLarge,
};
std::error_code make_error_code(UnusableFile reason);

/// Whether a failed read found a file that cannot be a store's (UnusableFile): a store treats it as a damaged
/// file (sets it aside, refuses it), never as its own file it merely cannot read now.
bool holdsNoStore(const std::error_code& error);

/// A short plain line for the user on a store's file that cannot be used: the verb ("read", "save"), the file's
/// name and the system's reason, as "Can’t read ledger.json: Permission denied".
std::string fileProblem(std::string_view verb, const std::filesystem::path& file, const std::exception& error);
/// The same line with the reason in words, as a store that keeps its own (SettingsStore::unreadable) gives it.
std::string fileProblem(std::string_view verb, const std::filesystem::path& file, std::string_view reason);

/// Whether a failed read found the file there but could not read it (no permission, an I/O error, a folder in its
/// place): not damage, so a store neither sets it aside nor takes it as empty, and holds off until it reads.
bool thereButUnreadable(const std::error_code& error);

/// The whole regular file, or nullopt with the reason in `error`: no such file, a folder (is_a_directory),
/// unreadable, or UnusableFile for anything else and for a file of more than `limit` bytes. Opening never waits
/// (a pipe in the file's place is refused at once), and no more than `limit` + 1 bytes are ever read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::error_code& error,
                                         std::size_t limit = largestStoreFile);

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

template <> struct std::is_error_code_enum<quillabode::UnusableFile> : std::true_type {};
