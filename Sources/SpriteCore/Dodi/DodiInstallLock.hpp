#pragma once

#include <filesystem>

namespace quillabode {

/// Held across a whole connect, disconnect or script update of the coding-agent installers, so that several
/// at once (two terminals, the tool beside the settings window) run one after another: each step of one
/// reads what the other wrote, and a backup is never removed under a connect that still needs it.
/// An exclusive lock on "installers.lock" in the meter's support folder, released when the process ends.
class DodiInstallLock {
public:
    /// Waits for the lock; creates the folder (0700) and the file (0600) as needed. Throws FileError.
    explicit DodiInstallLock(const std::filesystem::path& support);
    ~DodiInstallLock();
    DodiInstallLock(const DodiInstallLock&) = delete;
    DodiInstallLock& operator=(const DodiInstallLock&) = delete;

    static constexpr const char* fileName = "installers.lock";

private:
    int fd_ = -1;
};

} // namespace quillabode
