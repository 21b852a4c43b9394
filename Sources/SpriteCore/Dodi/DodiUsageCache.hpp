#pragma once

#include "Dodi/DodiUsageState.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quillabode {

/// The file in which the usage reader's state outlives the process. Without a location it does nothing, and
/// the state lives in memory only.
class DodiUsageCache {
public:
    static constexpr std::uintmax_t maximumBytes = 33'554'432;

    explicit DodiUsageCache(std::optional<std::filesystem::path> url) : url_(std::move(url)) {}

    /// Takes the file's state into `state`, which is empty; a file that is missing, too large, or invalid
    /// anywhere gives nothing and stays until the next save replaces it.
    void load(DodiUsageState& state) const;
    /// Writes `state` in place of the file; a failure leaves the old file.
    void save(const DodiUsageState& state);
    /// Saves `state` unless it is the one last saved and the file is still the one written then.
    void saveIfChanged(const DodiUsageState& state);

private:
    std::optional<std::filesystem::path> url_;
    // What was saved, and the file as it stood after that save, let a save of an unchanged state be skipped.
    struct SavedFile {
        std::uint64_t changes = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
    };
    std::optional<SavedFile> saved_;
};

} // namespace quillabode
