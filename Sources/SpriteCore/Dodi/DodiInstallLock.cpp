/*
 * Opens the lock file, blocks until flock grants it, and gives the lock up by closing the
 * descriptor.
 */
#include "Dodi/DodiInstallLock.hpp"

#include "Foundation/AtomicFile.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillabode {

DodiInstallLock::DodiInstallLock(const std::filesystem::path& support) {
    createFolders(support, 0700);
    const auto path = support / fileName;
    // A symbolic link at this path is refused, and a program started by exec does not inherit the
    // descriptor, which would keep the lock held.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        const std::error_code code(errno, std::generic_category());
        throw FileError("Could not open the installers' lock “" + path.string() + "”: " + code.message(), code);
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // Saved before close, which may overwrite errno; the destructor does not run after a
        // throwing constructor.
        const std::error_code code(errno, std::generic_category());
        ::close(fd_);
        throw FileError("Could not lock “" + path.string() + "”: " + code.message(), code);
    }
}

DodiInstallLock::~DodiInstallLock() {
    if (fd_ >= 0) ::close(fd_);
}

} // namespace quillabode
