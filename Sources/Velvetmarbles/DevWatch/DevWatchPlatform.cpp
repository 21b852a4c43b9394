/*
 * Backs the live probe with bounded reads of /proc and with calls to the identity probe and the
 * signaller. Arguments take the longest path: the sampler must first accept the pid, then the
 * process's command line is read up to a limit, and the parser splits it. A refused pid or a file
 * that does not open ends that path with no value.
 */
#include "DevWatch/DevWatchPlatform.hpp"

#include "DevWatch/DevWatchAppIdentityProbe.hpp"
#include "DevWatch/DevWatchProcText.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace quillabode {

namespace {

// Only the first eight arguments are used; a larger block is cut.
constexpr std::size_t argumentBlockLimit = 1048575;

// Reads on until end of file instead of asking for a size, since /proc files report none. An
// interrupted read is tried again.
std::optional<std::string> readBounded(const std::string& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        // Asking for no more than the remaining room keeps the text within the limit: with 4095
        // bytes left, 4095 are requested, not 4096.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

} // namespace

// Loaded once, here; desktopApps() hands out a pointer to this same member, valid only as long as
// the probe.
SystemDevWatchProbe::SystemDevWatchProbe() : apps_(DevWatchDesktopApps::loadInstalled()) {}

std::optional<std::vector<std::string>> SystemDevWatchProbe::arguments(std::int32_t pid) const {
    // Only a process the sampler would show (this user's, not protected) has its arguments read.
    if (!sampler_.process(pid)) return std::nullopt;
    const auto block = readBounded("/proc/" + std::to_string(pid) + "/cmdline", argumentBlockLimit);
    if (!block) return std::nullopt;
    return DevWatchProcText::parseArguments(*block);
}

std::optional<DevWatchProcessIdentity> SystemDevWatchProbe::appIdentity(std::int32_t pid) const {
    return DevWatchAppIdentityProbe::identity(pid);
}

DevWatchSignalResult SystemDevWatchProbe::signal(std::int32_t pid, int signal,
                                                 const std::function<bool()>& stillTheSame) {
    return DevWatchSignaller::send(pid, signal, stillTheSame);
}

} // namespace quillabode
