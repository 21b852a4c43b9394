/*
 * Reads and replaces files for the installers and names the folder and programs they use. A
 * missing file is kept apart from other failures, so settings that cannot be read throw instead of
 * passing for empty ones.
 */
#include "Dodi/DodiAgentFiles.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Paths.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace quillabode::DodiAgentFiles {

std::optional<std::string> readIfPresent(const std::filesystem::path& path) {
    std::error_code error;
    auto bytes = readWholeFile(path, error);
    if (bytes) return bytes;
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    throw FileError("Could not read " + path.string() + ": " + error.message(), error);
}

std::string readSettings(const std::filesystem::path& path) { return readIfPresent(path).value_or("{}\n"); }

void writeKeepingMode(const std::filesystem::path& path, std::string_view bytes, unsigned newMode) {
    struct stat info {};
    unsigned mode = newMode;
    // stat follows a symbolic link, so this is the target's mode. The mask drops the file type:
    // 0100640 becomes 0640.
    if (::stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
    writeFileAtomically(path, bytes, {.fileMode = mode, .folderMode = 0700});
}

std::filesystem::path standardSupport() { return Paths::applicationSupport() / "Quillabode"; }

std::filesystem::path standardHelper() { return Paths::executable().parent_path() / "quillabode-agents-helper"; }

std::filesystem::path earlierHelper() { return Paths::executable().parent_path() / "quillabode-agents"; }

} // namespace quillabode::DodiAgentFiles
