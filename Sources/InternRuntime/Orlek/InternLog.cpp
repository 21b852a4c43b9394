#include "Orlek/InternLog.hpp"

#include "Foundation/Date.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quillabode::orlek {

namespace {

/// The log file opened for appending, created 0600. O_APPEND puts each line whole at the end, also
/// beside another process's writes; O_NOFOLLOW keeps a planted link from redirecting it. A file left
/// readable by others by an older version is made private. -1 when it is no regular file.
int openForAppend(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    if ((info.st_mode & 077) != 0) ::fchmod(fd, 0600);
    return fd;
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

InternLog::InternLog(std::filesystem::path file, const Clock& clock, std::uintmax_t limit)
    : file_(std::move(file)), clock_(clock), limit_(limit) {}

void InternLog::log(std::string_view message) {
    std::string line = formatISO8601(clock_.now());
    line += ' ';
    line += message;
    line += '\n';

    std::lock_guard lock(mutex_);
    int fd = openForAppend(file_);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && static_cast<std::uintmax_t>(info.st_size) >= limit_) {
        ::close(fd);
        std::error_code error;
        std::filesystem::rename(file_, file_.string() + ".1", error);
        fd = openForAppend(file_);
        if (fd < 0) return;
    }
    writeAll(fd, line);
    ::close(fd);
}

} // namespace quillabode::orlek
