/*
 * Stores audio as one file per key and uses the files' modification times as the only record of
 * use. A read that hits refreshes the time, and a write replaces the file and then trims the
 * folder from the oldest time on. No index is held in memory, so each trim lists the folder
 * afresh.
 */
#include "Orlek/SpeechCache.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Paths.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace quillabode::orlek {

SpeechCache::SpeechCache(std::filesystem::path folder, std::uintmax_t limit)
    : folder_(std::move(folder)), limit_(limit) {}

std::filesystem::path SpeechCache::defaultFolder() { return Paths::cacheHome() / "QuillabodeIntern/tts"; }

std::filesystem::path SpeechCache::file(std::string_view key) const { return folder_ / (std::string(key) + ".pcm"); }

std::optional<std::string> SpeechCache::read(std::string_view key) const {
    std::error_code error;
    const auto path = file(key);
    auto bytes = readWholeFile(path, error);
    // A file of 1000 bytes or fewer counts as a miss, just like one that cannot be read, and its
    // time is not refreshed.
    if (!bytes || bytes->size() <= 1000) return std::nullopt;
    // Mark the use, so the least recently used phrases are the first to go.
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    return bytes;
}

void SpeechCache::write(std::string_view key, std::string_view audio) const {
    try {
        createFolders(folder_, 0700);
        // A folder made by an older version may be open to others.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        writeFileAtomically(file(key), audio, AtomicWriteOptions{0600, 0700});
    } catch (const std::exception&) {
        // Nothing was stored, so the trim is skipped too.
        return;
    }
    trim();
}

void SpeechCache::trim() const {
    struct Entry {
        std::filesystem::path path;
        std::uintmax_t size;
        std::filesystem::file_time_type used;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
        // Files with another extension are neither counted towards the limit nor deleted.
        if (item.path().extension() != ".pcm" || !item.is_regular_file(error)) continue;
        const auto size = item.file_size(error);
        // A file whose size or time cannot be read, for instance because it has just vanished, is
        // left out.
        if (error) continue;
        const auto used = item.last_write_time(error);
        if (error) continue;
        entries.push_back({item.path(), size, used});
        total += size;
    }
    if (total <= limit_) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const auto& entry : entries) {
        if (total <= limit_) break;
        // Only a real removal lowers the total, so after a failed one the loop goes on to the next
        // oldest file. With a limit of 50 and sizes 30, 15 and 10 from the oldest on, removing the
        // 30 leaves 25 and the loop stops.
        if (std::filesystem::remove(entry.path, error)) total -= entry.size;
    }
}

} // namespace quillabode::orlek
