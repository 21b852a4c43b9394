#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quillabode {

/// An owner's hold on the file its store keeps: whether the file has been read and, while it cannot be read or
/// saved, why, in the user's words ("Can’t read ledger.json: Permission denied"). A file that is there but cannot
/// be read may be the user's only copy, so until it reads the owner changes and saves nothing, and tries it again
/// at each use. Each new problem is logged once, as "<owner> could not read its <thing> “<file>”: <reason>" (or
/// "save" and the error).
class StoreFileHold {
public:
    StoreFileHold(std::string owner, std::string thing);

    /// Runs `load` unless the file was read already; true once it has been. A FileError from `load` leaves the
    /// file unread, with the problem kept; anything else passes through.
    bool read(const std::filesystem::path& file, const std::function<void()>& load);
    /// Runs `save` once the file has been read; false, doing nothing, before. A failure is kept as the problem
    /// until a save succeeds; the owner keeps its change in memory and the next save tries again.
    bool save(const std::filesystem::path& file, const std::function<void()>& save);

    /// The owner takes the file up afresh, as at its start: unread until read() succeeds.
    void restart() { unread_ = true; }

    /// The file is there but has not been read: what the owner holds is not the user's.
    bool unread() const { return unread_; }
    /// Why the file cannot be read, or saved after it was read, while that lasts.
    const std::optional<std::string>& problem() const { return problem_; }

private:
    void keep(const char* verb, const std::filesystem::path& file, const std::exception& error);

    std::string owner_;
    std::string thing_;
    bool unread_ = true;
    std::optional<std::string> problem_;
};

} // namespace quillabode
