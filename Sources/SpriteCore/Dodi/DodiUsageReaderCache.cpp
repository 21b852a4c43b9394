/*
 * Keeps the reader's state in a JSON file between runs. Loading decodes the file into local
 * containers, checks each part and only then fills the members, so a rejected file changes
 * nothing. Saving replaces the file atomically and remembers the state's change count together
 * with the written file's device, inode, size and modification time. The conditional save compares
 * these with the file on disk and writes again when one of them differs.
 */
#include "Dodi/DodiUsageReader.hpp"

#include "Dodi/DodiUsageReaderShared.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sys/stat.h>

namespace quillabode {

namespace fs = std::filesystem;

using DodiUsageReaderShared::latestUnixSecond;

namespace {

// Must equal the version number written out in cacheText; a file with another number is ignored
// and the logs are read afresh.
constexpr int cacheVersion = 2;

// Accepts times from the start of 1970 up to latestUnixSecond. The stored value counts from 2001,
// so it may be negative: minus unixOffset is the earliest that passes. NaN and infinity fail.
bool validDate(double secondsSince2001) {
    const double unix = secondsSince2001 + Date::unixOffset;
    return std::isfinite(secondsSince2001) && unix >= 0 && unix <= latestUnixSecond;
}

} // namespace

// The records, their sorted form, the pending changes to it and the hour counts go together, since
// they describe the same activity. The path table is left alone, so path indexes keep their
// meaning.
void DodiUsageReader::clearState() {
    cursors_.clear();
    records_.clear();
    historicalHours_.clear();
    sorted_.clear();
    dirty_.clear();
    removed_.clear();
    hourCounts_.clear();
    lastCodex_.reset();
    lastCodexPath_.reset();
}

namespace {

// Reads 64 hex digits as 32 bytes, two digits at a time: "0a" gives 10.
std::optional<DodiUsageReader::RecordKey> parseKey(const std::string& text) {
    if (text.size() != 64) return std::nullopt;
    DodiUsageReader::RecordKey key{};
    for (std::size_t i = 0; i < 32; ++i) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
        // The end is checked too, because "1g" would parse as 1 and stop after one character
        // without an error.
        if (error != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(value);
    }
    // Only the lower-case form this reader writes names a key.
    if (DodiUsageReader::hex(key) != text) return std::nullopt;
    // from_chars also takes upper case, so "0A" would give the same byte as "0a"; comparing with
    // the written form leaves one text for each key.
    return key;
}

// Empty when the count is missing or no integer. A negative count is returned but sets the flag,
// which is never cleared here, so the caller can read several counts and test once.
std::optional<std::int64_t> nonNegativeCount(const Json& counts, const char* name, bool& invalid) {
    const Json* value = json_read::member(counts, name);
    if (!value) return std::nullopt;
    const auto number = json_read::int64(*value);
    if (!number) return std::nullopt;
    if (*number < 0) invalid = true;
    return number;
}

} // namespace

void DodiUsageReader::loadCache() {
    if (!cacheURL_) return;
    removeStaleTemporaryFiles(*cacheURL_, staleTemporaryFileSeconds, false);
    std::error_code error;
    const auto size = fs::file_size(*cacheURL_, error);
    if (error) return;
    // The size is checked before reading, so an oversized file is never brought into memory.
    if (size > maximumCacheBytes) return;
    const auto bytes = readWholeFile(*cacheURL_, error);
    if (!bytes) return;
    const auto document = parseJson(*bytes);
    if (!document || !document->is_object()) return;

    const Json* version = json_read::member(*document, "version");
    const Json* cursors = json_read::member(*document, "cursors");
    const Json* records = json_read::member(*document, "records");
    const Json* hours = json_read::member(*document, "historicalHours");
    if (!version || !cursors || !records || !hours) return;
    if (!cursors->is_object() || !records->is_object() || !hours->is_object()) return;
    // A version that is no integer comes back empty, which never equals the number and is turned
    // away too.
    if (json_read::int64(*version) != cacheVersion) return;

    // Everything is decoded and checked before any of it is used: a cache is taken whole or not at all.
    std::unordered_map<std::string, Cursor> newCursors;
    for (const auto& [path, stored] : cursors->items()) {
        if (!stored.is_object()) return;
        const Json* identity = json_read::member(stored, "identity");
        const Json* offset = json_read::member(stored, "offset");
        const Json* partial = json_read::member(stored, "partial");
        if (!identity || !offset || !partial) return;
        const auto identityText = json_read::string(*identity);
        const auto offsetValue = json_read::int64(*offset);
        const auto partialValue = json_read::boolean(*partial);
        // A negative offset must be refused before the cast below: -1 would become the largest
        // unsigned value.
        if (!identityText || !offsetValue || *offsetValue < 0 || !partialValue) return;
        Cursor cursor;
        cursor.identity = *identityText;
        cursor.id = FileIdentity::parse(cursor.identity);
        cursor.offset = static_cast<std::uint64_t>(*offsetValue);
        // The file holds the committed offset, so both offsets start out equal after a load.
        cursor.committedOffset = cursor.offset;
        cursor.partial = *partialValue;
        newCursors.emplace(path, std::move(cursor));
    }

    // Keeps the path as text; its index is asked for only once the whole file has passed, so a
    // rejected file leaves the path table as it was.
    struct Loaded {
        RecordKey key;
        std::string path;
        UsageRecord record;
    };
    std::vector<Loaded> loaded;
    for (const auto& [keyText, byPath] : records->items()) {
        const auto key = parseKey(keyText);
        if (!key || !byPath.is_object()) return;
        for (const auto& [path, stored] : byPath.items()) {
            if (!stored.is_object()) return;
            const Json* at = json_read::member(stored, "at");
            const Json* counts = json_read::member(stored, "counts");
            if (!at || !counts || !counts->is_object()) return;
            const auto atValue = json_read::number(*at);
            if (!atValue || !validDate(*atValue)) return;
            // One flag serves all four counts, and a single bad record rejects the whole cache.
            bool negative = false;
            const auto input = nonNegativeCount(*counts, "input", negative);
            const auto output = nonNegativeCount(*counts, "output", negative);
            const auto creation = nonNegativeCount(*counts, "cacheCreation", negative);
            const auto read = nonNegativeCount(*counts, "cacheRead", negative);
            if (!input || !output || !creation || !read || negative) return;
            loaded.push_back(Loaded{*key, path, UsageRecord{Date{*atValue}, {*input, *output, *creation, *read}}});
        }
    }

    std::vector<std::pair<std::string, std::set<std::int64_t>>> newHours;
    for (const auto& [path, list] : hours->items()) {
        if (!list.is_array()) return;
        // The set drops hours listed twice.
        std::set<std::int64_t> set;
        for (const Json& value : list) {
            const auto hour = json_read::int64(value);
            if (!hour || *hour < 0 || *hour > static_cast<std::int64_t>(latestUnixSecond)) return;
            set.insert(*hour);
        }
        newHours.emplace_back(path, std::move(set));
    }

    // The Codex part may be absent, but if present it must be valid: a percentage from 0 to 100, a
    // window above zero and dates in range. A path without figures must still be text, yet it is
    // not taken over.
    std::optional<DodiCodexUsage> codex;
    std::optional<std::string> codexPath;
    if (const Json* stored = json_read::member(*document, "codex")) {
        codex = DodiCodexUsage::fromJson(*stored);
        if (!codex) return;
        if (!validDate(codex->observedAt.secondsSinceReferenceDate)) return;
        if (codex->resetsAt && !validDate(codex->resetsAt->secondsSinceReferenceDate)) return;
        if (!std::isfinite(codex->usedPercent) || codex->usedPercent < 0 || codex->usedPercent > 100) return;
        if (!std::isfinite(codex->windowMinutes) || !(codex->windowMinutes > 0)) return;
        if (const Json* path = json_read::member(*document, "codexPath")) {
            codexPath = json_read::string(*path);
            if (!codexPath) return;
        }
    } else if (const Json* path = json_read::member(*document, "codexPath"); path && !path->is_string()) {
        return;
    }

    // Nothing is rejected from here on. The cursors replace those held, while the records are
    // merged in by key and path.
    cursors_ = std::move(newCursors);
    for (auto& item : loaded) {
        const std::uint32_t path = pathIndex(item.path);
        Slot& slot = records_[item.key];
        markDirty(item.key, slot);
        auto& entries = slot.entries;
        // A slot holds at most one entry for each path, so a second record with the same key and
        // path overwrites the first.
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == path; });
        if (same != entries.end()) {
            same->record = item.record;
        } else {
            entries.push_back(Entry{path, item.record});
        }
    }
    for (auto& [path, set] : newHours) {
        const std::uint32_t index = pathIndex(path);
        for (std::int64_t hour : set)
            addHour(index, hour);
    }
    if (codex) {
        lastCodex_ = std::move(codex);
        lastCodexPath_ = std::move(codexPath);
    }
}

void DodiUsageReader::saveCache() {
    if (!cacheURL_) return;
    const auto text = cacheText();
    // Without a text the old file stays in place, and so does what is known about it.
    if (!text) return;
    // Taken before the write, so that the remembered count belongs to the state the text was made
    // from.
    const std::uint64_t changes = changes_;
    try {
        // Our own file: a link in its place is replaced, never followed into a file we did not make.
        writeFileAtomically(*cacheURL_, *text,
                            AtomicWriteOptions{.fileMode = 0600, .folderMode = 0700, .replaceLink = true});
    } catch (const FileError&) {
        // Not saved: the next refresh tries again even when nothing changes meanwhile.
        saved_.reset();
        return;
    }
    struct stat info {};
    // Read after the write, because an atomic write puts a new file in place and the inode changes
    // with it. If this fails, nothing is remembered and the next refresh writes again.
    if (::stat(cacheURL_->c_str(), &info) == 0) {
        // The modification time is kept as one number of nanoseconds: 5 seconds and 20 nanoseconds
        // give 5,000,000,020.
        saved_ = SavedFile{changes, info.st_dev, info.st_ino, info.st_size,
                           info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
    } else {
        saved_.reset();
    }
}

// With nothing changed this costs a single stat call, so it can run at the end of each refresh.
void DodiUsageReader::saveCacheIfChanged() {
    if (!cacheURL_) return;
    // The file must still be the one written: a cache removed or replaced by hand is written again. A state
    // just loaded is never taken as saved, so the first refresh after a start writes the file in this form.
    if (saved_ && saved_->changes == changes_) {
        struct stat info {};
        // All four values must match. A file that was merely touched has another modification time
        // and is rewritten.
        if (::stat(cacheURL_->c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == saved_->device &&
            static_cast<std::uint64_t>(info.st_ino) == saved_->inode && info.st_size == saved_->size &&
            info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec == saved_->modifiedNanoseconds)
            return;
    }
    saveCache();
}

} // namespace quillabode
