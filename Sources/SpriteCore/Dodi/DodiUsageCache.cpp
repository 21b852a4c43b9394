#include "Dodi/DodiUsageCache.hpp"

#include "Dodi/DodiUsageCacheFormat.hpp"
#include "Foundation/AtomicFile.hpp"

#include <sys/stat.h>

namespace quillabode {

namespace fs = std::filesystem;

void DodiUsageCache::load(DodiUsageState& state) const {
    if (!url_) return;
    removeStaleTemporaryFiles(*url_, staleTemporaryFileSeconds, false);
    std::error_code error;
    const auto size = fs::file_size(*url_, error);
    if (error) return;
    if (size > maximumBytes) return;
    const auto bytes = readWholeFile(*url_, error);
    if (!bytes) return;
    if (auto contents = DodiUsageCacheFormat::decode(*bytes)) DodiUsageCacheFormat::adopt(std::move(*contents), state);
}

void DodiUsageCache::save(const DodiUsageState& state) {
    if (!url_) return;
    const auto text = DodiUsageCacheFormat::encode(state);
    if (!text) return;
    const std::uint64_t changes = state.changeCount();
    try {
        // Our own file: a link in its place is replaced, never followed into a file we did not make.
        writeFileAtomically(*url_, *text,
                            AtomicWriteOptions{.fileMode = 0600, .folderMode = 0700, .replaceLink = true});
    } catch (const FileError&) {
        // Not saved: the next refresh tries again even when nothing changes meanwhile.
        saved_.reset();
        return;
    }
    struct stat info {};
    if (::stat(url_->c_str(), &info) == 0) {
        saved_ = SavedFile{changes, info.st_dev, info.st_ino, info.st_size,
                           info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
    } else {
        saved_.reset();
    }
}

void DodiUsageCache::saveIfChanged(const DodiUsageState& state) {
    if (!url_) return;
    // The file must still be the one written: a cache removed or replaced by hand is written again. A state
    // just loaded is never taken as saved, so the first refresh after a start writes the file in this form.
    if (saved_ && saved_->changes == state.changeCount()) {
        struct stat info {};
        if (::stat(url_->c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == saved_->device &&
            static_cast<std::uint64_t>(info.st_ino) == saved_->inode && info.st_size == saved_->size &&
            info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec == saved_->modifiedNanoseconds)
            return;
    }
    save(state);
}

} // namespace quillabode
