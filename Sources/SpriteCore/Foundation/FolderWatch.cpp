/*
 * Reports changes in one folder by blocking a thread on inotify and calling a callback. The
 * factory opens both descriptors before it builds the object, so a constructed watch owns a
 * working pair. The thread polls the inotify descriptor together with an eventfd, and the
 * destructor writes to the latter to end the poll.
 */
#include "Foundation/FolderWatch.hpp"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillabode {

std::unique_ptr<InotifyFolderWatch> InotifyFolderWatch::make(const std::filesystem::path& folder,
                                                             std::function<void()> changed) {
    const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify < 0) return nullptr;
    constexpr std::uint32_t mask =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ONLYDIR;
    // IN_ONLYDIR makes this fail for a path that is not a folder.
    if (inotify_add_watch(inotify, folder.c_str(), mask) < 0) {
        ::close(inotify);
        return nullptr;
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(inotify);
        return nullptr;
    }
    return std::unique_ptr<InotifyFolderWatch>(new InotifyFolderWatch(inotify, wake, std::move(changed)));
}

InotifyFolderWatch::InotifyFolderWatch(int inotify, int wake, std::function<void()> changed)
    : inotify_(inotify), wake_(wake), changed_(std::move(changed)) {
    thread_ = std::thread([this] { loop(); });
}

InotifyFolderWatch::~InotifyFolderWatch() {
    const std::uint64_t one = 1;
    // A signal can interrupt the write; without the retry the join below could wait forever.
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // The join comes before the closes, so the thread never polls a closed descriptor.
    if (thread_.joinable()) thread_.join();
    ::close(inotify_);
    ::close(wake_);
}

void InotifyFolderWatch::loop() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop signal is checked first, so pending entries are not reported once it is seen.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) {
            if (fds[0].revents) return;
            continue;
        }
        bool entries = false;
        bool gone = false;
        for (;;) {
            const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
            // The descriptor does not block: an empty queue gives -1 and ends the batch.
            if (n <= 0) break;
            for (ssize_t offset = 0; offset < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // IN_IGNORED: the folder went away and the kernel dropped the watch.
                if (event->mask & IN_IGNORED)
                    gone = true;
                else
                    entries = true;
                // Records vary in size: each header is followed by len bytes of name, padding
                // included.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // One call per batch: a storm of replacements wakes the owner once.
        if (entries && changed_) changed_();
        if (gone) return;
    }
}

} // namespace quillabode
