/*
 * Moves an item to the trash by writing its info file first and renaming the item second. The info
 * file claims the name, so a step that fails after it must remove it again, or the trash would
 * describe an item it does not hold. A taken name leads to the next attempt, while other errors
 * end the move with a FileError.
 */
#include "Foundation/Trash.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Paths.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace quillabode::Trash {

namespace fs = std::filesystem;

namespace {

/// The path as the trash info file writes it: escaped like a URL path, "/" kept.
std::string escapedPath(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    // Works on bytes, so a space becomes "%20" and a UTF-8 "é" becomes "%C3%A9". The unsigned type
    // keeps the shifted value between 0 and 15, within the digit table.
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 0xF];
        }
    }
    return escaped;
}

std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The number follows the whole name, extension included: "notes.txt" becomes "notes.txt.2".
std::string candidateName(const std::string& name, int attempt) {
    return attempt == 1 ? name : name + "." + std::to_string(attempt);
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, int code) {
    throw FileError(what + " " + path.string(), std::error_code(code, std::generic_category()));
}

} // namespace

fs::path homeTrash() { return Paths::dataHome() / "Trash"; }

fs::path moveToTrash(const fs::path& item) {
    std::error_code error;
    // Tidies the path as text only. Resolving links here would move a link's target in place of
    // the link.
    const fs::path source = fs::absolute(item, error).lexically_normal();
    if (error) fail("Cannot find", item, error.value());
    // Looks at the item without following it, so a link whose target is gone can still be trashed.
    if (fs::symlink_status(source, error).type() == fs::file_type::not_found)
        fail("Nothing to trash at", source, ENOENT);
    std::string name = source.filename().string();
    // The root folder and a path that ends in a slash have an empty last part, which cannot name
    // anything in the trash.
    if (name.empty() || name == "." || name == "..") fail("Cannot trash", source, EINVAL);

    const fs::path trash = homeTrash();
    createFolders(trash / "files", 0700);
    createFolders(trash / "info", 0700);

    const std::string info =
        "[Trash Info]\nPath=" + escapedPath(source.string()) + "\nDeletionDate=" + localDeletionDate() + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string candidate = candidateName(name, attempt);
        const fs::path infoPath = trash / "info" / (candidate + ".trashinfo");
        const fs::path target = trash / "files" / candidate;
        // Creating the info file exclusively reserves the name against other programs that trash at once.
        const int descriptor = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            // Only a taken name is worth another attempt; a full disk or a missing permission
            // would not change with the name.
            if (errno == EEXIST) continue;
            fail("Cannot write", infoPath, errno);
        }
        const bool written = ::write(descriptor, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        // Kept at once, because close and unlink may overwrite errno. A write that stops short
        // need not set it, hence the EIO below.
        const int writeError = errno;
        ::close(descriptor);
        if (!written) {
            ::unlink(infoPath.c_str());
            fail("Cannot write", infoPath, writeError ? writeError : EIO);
        }
        // rename would silently replace an existing file, so the target must be checked before the
        // move.
        if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
            // A leftover item without its info file: keep it and take the next name.
            ::unlink(infoPath.c_str());
            continue;
        }
        if (::rename(source.c_str(), target.c_str()) != 0) {
            const int renameError = errno;
            ::unlink(infoPath.c_str());
            fail("Cannot move to the trash", source, renameError);
        }
        return target;
    }
    fail("No free name in the trash for", source, EEXIST);
}

} // namespace quillabode::Trash
