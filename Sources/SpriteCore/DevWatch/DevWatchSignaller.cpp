#include "DevWatch/DevWatchSignaller.hpp"

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillabode {

DevWatchSignalResult DevWatchSignaller::send(std::int32_t pid, int signal, const std::function<bool()>& stillTheSame) {
    if (pid <= 0) return DevWatchSignalResult::gone;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return errno == ESRCH ? DevWatchSignalResult::gone : DevWatchSignalResult::failed;
    // From here the pidfd names this very process, even if it ends and its pid is handed out again.
    DevWatchSignalResult result = DevWatchSignalResult::refused;
    if (stillTheSame && stillTheSame()) {
        if (::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0)
            result = DevWatchSignalResult::delivered;
        else
            result = errno == ESRCH ? DevWatchSignalResult::gone : DevWatchSignalResult::failed;
    }
    ::close(pidfd);
    return result;
}

} // namespace quillabode
