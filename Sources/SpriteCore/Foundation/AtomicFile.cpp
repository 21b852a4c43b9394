/*
 * Reads small files whole, replaces them by writing a temporary neighbour and renaming it, and
 * moves damaged ones aside without overwriting earlier copies. Before a replacement,
 * makeWayForReplacing reads the existing file and lets the caller's predicate decide whether it
 * may be overwritten or must be kept under another name. Errors fall into three groups that
 * callers treat differently: the file is missing, it is there but cannot be read, or it is of a
 * kind or size that cannot hold a store. Writers throw FileError, while the reading and set-aside
 * functions report through an error code.
 */
#include "Foundation/AtomicFile.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillabode {

namespace fs = std::filesystem;

FileError::FileError(std::string description, std::error_code code)
    : std::runtime_error(std::move(description)), code_(code) {}

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    const std::error_code code(error, std::generic_category());
    throw FileError(what + " “" + path.string() + "”: " + code.message(), code);
}

// Closes its descriptor on every way out, including when fail throws. Copying is ruled out because
// two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

} // namespace

// Works from the top down by recursion: for a missing a/b/c it makes a, then a/b, then a/b/c. An
// existing folder keeps its mode, and a link to a folder counts as one because stat follows links.
void createFolders(const fs::path& folder, unsigned mode) {
    if (folder.empty()) return;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) fail("Could not create the folder", folder, ENOTDIR);
        return;
    }
    const fs::path parent = folder.parent_path();
    // The parent of the root is the root itself, so the comparison ends the recursion there.
    if (!parent.empty() && parent != folder) createFolders(parent, mode);
    // EEXIST is accepted since another process may have made the folder after the stat above.
    if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        fail("Could not create the folder", folder, errno);
}

namespace {

// The file a path names once symbolic links are followed; the path itself when it is no link. A link
// that leads nowhere names the file it would create.
fs::path followLinks(const fs::path& path) {
    fs::path current = path;
    // The bound ends a cycle of links, which is then reported as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::error_code error;
        const fs::path target = fs::read_symlink(current, error);
        if (error) fail("Could not write", path, error.value());
        // A relative target counts from the folder of the link, not from the working directory:
        // /a/x pointing to ../b/y becomes /a/../b/y.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    fail("Could not write", path, ELOOP);
}

} // namespace

void writeFileAtomically(const fs::path& linkOrPath, std::string_view bytes, AtomicWriteOptions options) {
    // Renaming over a link would replace the link with a plain file; the user linked it on purpose.
    const fs::path path = options.replaceLink ? linkOrPath : followLinks(linkOrPath);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    createFolders(folder, options.folderMode);

    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // removeStaleTemporaryFiles recognises leftovers by this pattern, so the two must change
    // together.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) fail("Could not write", path, errno);
    const fs::path temporary(name.data());
    // Takes the error number by value, before unlink can overwrite errno.
    auto cleanUp = [&](int error) {
        ::unlink(temporary.c_str());
        fail("Could not write", path, error);
    };
    // mkostemp creates the file for the owner only; the requested mode is set on the open
    // descriptor, where the umask does not alter it.
    if (::fchmod(fd.get(), static_cast<mode_t>(options.fileMode)) != 0) cleanUp(errno);
    size_t written = 0;
    while (written < bytes.size()) {
        // One write may take fewer bytes than asked, so the loop goes on from the count reached so
        // far.
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            cleanUp(errno);
        }
        written += static_cast<size_t>(n);
    }
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (options.durable && ::fsync(fd.get()) != 0) cleanUp(errno);
    // Closing can still report a write error, so it happens before the rename. The release keeps
    // the destructor from closing the descriptor again.
    if (::close(fd.release()) != 0) cleanUp(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) cleanUp(errno);
    if (!options.durable) return;
    // Make the rename itself durable; a failure here leaves a complete file, so it is not an error.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

// Best effort: failures end the sweep or skip an entry without a report. For focus-timer.json the
// prefix has 18 characters, so only names of 24 characters such as .focus-timer.json.aB3x9Z match.
void removeStaleTemporaryFiles(const fs::path& linkOrPath, int olderThanSeconds, bool followLink) {
    fs::path path;
    try {
        path = followLink ? followLinks(linkOrPath) : linkOrPath;
    } catch (const FileError&) {
        return;
    }
    const std::string prefix = "." + path.filename().string() + ".";
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const auto isTemporaryName = [&prefix](const std::string& name) {
        // mkostemp's six letters and digits after our prefix, nothing more.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
        for (std::size_t i = prefix.size(); i < name.size(); ++i) {
            const char c = name[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
        }
        return true;
    };
    const auto now = std::chrono::system_clock::now();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isTemporaryName(name)) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        // The age limit spares a temporary file that another save may still be writing.
        if (now - modified > std::chrono::seconds(olderThanSeconds)) ::unlink(it->path().c_str());
    }
}

// Returns normally when the path is free or holds data that the atomic write may replace. Content
// the predicate refuses, and anything that is unusable by kind or size, is moved aside first. A
// file that cannot be read throws, since nobody can tell what would be lost.
void makeWayForReplacing(const fs::path& path, const std::function<bool(std::string_view)>& holdsData,
                         const std::string& asideSuffix) {
    std::error_code error;
    const auto existing = readWholeFile(path, error);
    if (!existing) {
        if (error == std::errc::no_such_file_or_directory) return;
        if (!holdsNoStore(error))
            throw FileError("Could not read “" + path.string() + "”, so it is not replaced: " + error.message(), error);
    } else if (holdsData(*existing)) {
        return;
    }
    // The first try uses the bare suffix, and the counter is raised before use, so later names end
    // in -2, -3 and so on.
    int attempt = 1;
    const auto aside = setFileAside(
        path, asideSuffix, [&attempt] { return "-" + std::to_string(++attempt); }, error);
    if (!aside)
        throw FileError("Could not set the damaged “" + path.string() +
                            "” aside, so it is not replaced: " + error.message(),
                        error);
}

namespace {

class UnusableFileCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "quillabode.file"; }
    std::string message(int value) const override {
        switch (static_cast<UnusableFile>(value)) {
        case UnusableFile::notRegular: return "not a regular file";
        case UnusableFile::tooLarge: return "far larger than such a file can be";
        }
        return "unusable file";
    }
};

const UnusableFileCategory unusableFileCategory;

} // namespace

std::error_code make_error_code(UnusableFile reason) { return {static_cast<int>(reason), unusableFileCategory}; }

// Compares the category's address, which works because a single category object exists. A cleared
// code belongs to another category and gives false.
bool holdsNoStore(const std::error_code& error) { return &error.category() == &unusableFileCategory; }

std::string fileProblem(std::string_view verb, const std::filesystem::path& file, const std::exception& error) {
    const auto* fileError = dynamic_cast<const FileError*>(&error);
    // The text of a FileError already names the path, so only its code's message is used and the
    // file is not named twice.
    return fileProblem(verb, file, fileError ? fileError->code().message() : std::string(error.what()));
}

std::string fileProblem(std::string_view verb, const std::filesystem::path& file, std::string_view reason) {
    return "Can\u2019t " + std::string(verb) + " " + file.filename().string() + ": " + std::string(reason);
}

bool thereButUnreadable(const std::error_code& error) {
    return error && error != std::errc::no_such_file_or_directory && !holdsNoStore(error);
}

std::optional<std::string> readWholeFile(const fs::path& path, std::error_code& error, std::size_t limit) {
    error.clear();
    // Without O_NONBLOCK a pipe in the file's place would hold the open until some writer came.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    // A folder gets an ordinary system error, not an UnusableFile, so callers treat it as
    // unreadable and do not move it aside.
    if (S_ISDIR(info.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = UnusableFile::notRegular;
        return std::nullopt;
    }
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > limit) {
        error = UnusableFile::tooLarge;
        return std::nullopt;
    }
    std::string content;
    content.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    // A file still growing is read up to one byte past the limit, then refused.
    while (content.size() <= limit) {
        // Asking for one byte beyond the limit tells an exact fit from an overflow: with a limit
        // of 10 and 10 bytes held, one more byte is requested; end of file returns the content,
        // while an eleventh byte ends the loop.
        const ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, limit + 1 - content.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::error_code(errno, std::generic_category());
            return std::nullopt;
        }
        if (n == 0) return content;
        content.append(buffer, static_cast<size_t>(n));
    }
    error = UnusableFile::tooLarge;
    return std::nullopt;
}

// Tries up to 999 names and gives file_exists when all are taken. laterSuffix is called once for
// each try after the first, so it has to return a new text each time.
std::optional<fs::path> setFileAside(const fs::path& path, const std::string& suffix,
                                     const std::function<std::string()>& laterSuffix, std::error_code& error) {
    error.clear();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        fs::path target = path;
        target += suffix;
        if (attempt > 1) target += laterSuffix();
        // link + unlink never replaces an existing set-aside copy, unlike rename.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        if (errno == EEXIST) continue;
        // These errors can mean that the file system or file does not allow another hard link. The
        // fallback is rename, which would replace an existing target, hence the check before it.
        if (errno == EPERM || errno == EXDEV || errno == ENOTSUP || errno == EMLINK) {
            std::error_code ignored;
            if (fs::exists(target, ignored)) continue;
            if (::rename(path.c_str(), target.c_str()) == 0) return target;
        }
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

std::optional<fs::path> setFileAside(const fs::path& path, const std::string& suffix) {
    int attempt = 1;
    std::error_code ignored;
    return setFileAside(
        path, suffix, [&attempt] { return "-" + std::to_string(++attempt); }, ignored);
}

} // namespace quillabode
