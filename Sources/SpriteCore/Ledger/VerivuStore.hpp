#pragma once

#include "Foundation/Json.hpp"
#include "Ledger/VerivuLedger.hpp"

#include <array>
#include <filesystem>
#include <optional>

namespace quillabode {

/// The ledger's file, "ledger.json": read, brought to the current day, and written back after every change.
/// A file that is not a ledger (a pipe, a device or a file far too large in its place included) is never
/// overwritten: it is set aside as "ledger.json.corrupt" (or "ledger.json.corrupt.<UUID>" when that name is
/// taken), with a log line that says where.
class VerivuStore {
public:
    static constexpr const char* fileName = "ledger.json";

    /// Remembers the location; touches nothing on disk.
    explicit VerivuStore(std::filesystem::path url) : url_(std::move(url)) {}
    const std::filesystem::path& url() const { return url_; }

    /// The stored ledger rolled to the day of `now` (not written back), or a fresh ledger when the file is
    /// missing or is not a ledger (then it is set aside first). A date outside the years 1 to 9999 makes a file
    /// no ledger. Removes stale temporary files of interrupted saves. Throws FileError when the file is there but
    /// cannot be read (no permission, an I/O error, a folder in its place): it may hold the user's tasks, so the
    /// owner takes nothing as the ledger until it reads.
    VerivuLedger load(Date now, const TimeZone& timeZone) const;
    /// Where load() or save() last set a damaged file aside, once: the owner tells the user, and the next call
    /// answers none until another file is set aside.
    std::optional<std::filesystem::path> takeSetAside() const;

    /// Writes the ledger atomically, creating the folder. An existing file that cannot be read is left
    /// alone and nothing is written; one that is not a ledger is set aside first.
    /// Throws FileError or JsonEncodingError; the file on disk is unchanged then.
    void save(const VerivuLedger& ledger) const;

    /// The file's bytes: pretty JSON with the keys of every object sorted, absent members left out.
    /// Throws JsonEncodingError for a date the format cannot hold or a text that is not UTF-8.
    static std::string encode(const VerivuLedger& ledger);
    /// The ledger in a document or in the file's bytes; nullopt for anything that is not a ledger, with why in
    /// `reason` when given.
    static std::optional<VerivuLedger> decode(const Json& document);
    static std::optional<VerivuLedger> decodeBytes(std::string_view bytes, std::string* reason = nullptr);

    /// "<Application Support>/Velvetmarbles/dedazud/verivu/ledger.json".
    static std::filesystem::path defaultURL(const std::filesystem::path& applicationSupport);

private:
    /// Moves the file aside and says where in the log; throws FileError when the move fails (the file then
    /// stays where it was), which the caller reports.
    void setDamagedFileAside(const std::string& reason) const;

    std::filesystem::path url_;
    mutable std::optional<std::filesystem::path> setAside_;
    /// Digest of the bytes this store wrote last: a file that still holds them is known to be a ledger,
    /// so the next save need not decode it again (which costs most of a save with a long history).
    mutable std::optional<std::array<unsigned char, 32>> written_;
};

} // namespace quillabode
