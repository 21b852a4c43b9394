#include "Foundation/RegularFile.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillabode {

std::optional<std::string> RegularFile::read(const std::filesystem::path& file, std::size_t limit) {
    // O_NONBLOCK: opening a pipe would otherwise wait for a writer that never comes.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
        static_cast<std::uintmax_t>(status.st_size) <= limit) {
        // One byte more than its size, so a file that grew since is noticed and refused.
        std::string read(static_cast<std::size_t>(status.st_size) + 1, '\0');
        std::size_t filled = 0;
        bool failed = false;
        while (filled < read.size()) {
            const ssize_t got = ::read(descriptor, read.data() + filled, read.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) failed = true;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        if (!failed && filled < read.size()) {
            read.resize(filled);
            bytes = std::move(read);
        }
    }
    ::close(descriptor);
    return bytes;
}

} // namespace quillabode
