#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace quillabode {

/// Tells when an entry of one folder is created, written, renamed or removed. The watch stays on the folder
/// it was opened on, even when that folder is renamed or removed; it ends when the object is destroyed.
class FolderWatch {
public:
    virtual ~FolderWatch() = default;
};

/// Linux inotify on the folder, read by a thread of its own. `changed` runs on that thread, once per batch of
/// entry events; the owner hands it on to the main thread.
class InotifyFolderWatch final : public FolderWatch {
public:
    /// nullptr when the folder cannot be watched (missing, not a folder, no permission, no watches left).
    static std::unique_ptr<InotifyFolderWatch> make(const std::filesystem::path& folder, std::function<void()> changed);
    /// Stops the thread and closes the descriptors; `changed` is not called after this returns.
    ~InotifyFolderWatch() override;
    InotifyFolderWatch(const InotifyFolderWatch&) = delete;
    InotifyFolderWatch& operator=(const InotifyFolderWatch&) = delete;

private:
    InotifyFolderWatch(int inotify, int wake, std::function<void()> changed);
    void loop();

    int inotify_;
    int wake_;
    std::function<void()> changed_;
    std::thread thread_;
};

} // namespace quillabode
