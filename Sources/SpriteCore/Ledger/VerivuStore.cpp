/*
 * Turns a ledger into JSON text and back, and keeps that text in one file. Saving encodes the
 * ledger, looks at what is on disk, moves a file that is no ledger out of the way and then
 * replaces the contents atomically. Loading goes the other way: bytes, JSON document, checked
 * fields, then a roll to the current day. Encoder and decoder have to agree on keys and date
 * limits, or a saved ledger would be set aside at the next load. load() and save() update mutable
 * fields without a lock, so calls on one store must not overlap.
 */
#include "Ledger/VerivuStore.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Logger.hpp"

#include <sodium.h>

#include <utility>

namespace quillabode {

namespace {

// The first and the last instant that "yyyy-MM-ddTHH:mm:ssZ" can name.
const double earliestWritable = static_cast<double>(daysFromCivil(1, 1, 1)) * 86400.0;
// One second before the year 10000 starts, that is 23:59:59 on the last day of 9999. The limit
// itself is accepted, but half a second later is already refused.
const double latestWritable = static_cast<double>(daysFromCivil(10000, 1, 1)) * 86400.0 - 1.0;

std::string encodeDate(Date date) {
    // NaN compares false with both limits, so only the isFinite() check stops it.
    const double unix = date.unixSeconds();
    if (!date.isFinite() || unix < earliestWritable || unix > latestWritable)
        throw JsonEncodingError("A date outside the years 1 to 9999 cannot be written to the ledger.");
    return formatISO8601(date);
}

// An internet date-time to whole seconds: fractional seconds are not part of the format. A date that
// encodeDate would refuse is no ledger date either, or a ledger that loads could never be saved again.
std::optional<Date> decodeDate(const Json& value) {
    const auto text = json_read::string(value);
    // The text "yyyy-MM-ddTHH:mm:ss" fills indexes 0 to 18, so a fraction starts at index 19: a
    // text that ends in "10:20:30.5Z" has its point there and is refused. The size is tested first
    // because a shorter text has no such index.
    if (!text || (text->size() > 19 && ((*text)[19] == '.' || (*text)[19] == ','))) return std::nullopt;
    const auto date = parseISO8601(*text);
    if (!date || date->unixSeconds() < earliestWritable || date->unixSeconds() > latestWritable) return std::nullopt;
    return date;
}

// A 32-byte unkeyed BLAKE2b hash. save() compares it with the hash of its last write to tell
// whether the file still holds the same bytes.
std::array<unsigned char, 32> digest(std::string_view bytes) {
    // Picks the fastest implementation for this processor; idempotent and thread-safe.
    static const int initialised = sodium_init();
    (void)initialised;
    std::array<unsigned char, 32> result{};
    crypto_generichash(result.data(), result.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    return result;
}

// The file is written directly rather than through a Json value: with a long history this is most of
// the cost of every save. The layout is the one encodeJson gives a sorted document.
class LedgerWriter {
public:
    std::string take() { return std::move(out_); }

    // The keys come out sorted only because the calls stand in that order; nothing sorts them
    // later. A new key has to go in its alphabetical place, and one that decode() requires must be
    // written for every ledger.
    void ledger(const VerivuLedger& ledger) {
        // About 300 bytes an item, so that the text grows in few steps.
        out_.reserve(512 + (ledger.today().size() + ledger.history().size()) * 320);
        out_ += "{\n";
        member(2, "carryOver", true);
        out_ += ledger.carryOver() ? "true" : "false";
        member(2, "currentDay");
        appendJsonString(out_, ledger.currentDay());
        member(2, "history");
        items(ledger.history());
        if (ledger.keepDays()) {
            member(2, "keepDays");
            out_ += std::to_string(*ledger.keepDays());
        }
        member(2, "lastGapDays");
        out_ += std::to_string(ledger.lastGapDays());
        member(2, "today");
        items(ledger.today());
        out_ += "\n}\n";
    }

private:
    // Ends the previous member with a comma and a newline before it starts its own, so the first
    // member of an object must pass `first`, or the JSON would begin with a comma. The key is
    // written unescaped, which suits the plain literals used here.
    void member(int indent, const char* key, bool first = false) {
        if (!first) out_ += ",\n";
        out_.append(static_cast<std::size_t>(indent), ' ');
        out_ += '"';
        out_ += key;
        out_ += "\": ";
    }

    void items(const std::vector<VerivuItem>& list) {
        if (list.empty()) {
            out_ += "[]";
            return;
        }
        out_ += "[\n";
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) out_ += ",\n";
            item(list[i]);
        }
        out_ += "\n  ]";
    }

    void item(const VerivuItem& item) {
        out_ += "    {\n";
        // carriedFrom may be absent, so the first key is either that or createdAt. The lambda
        // shares this flag by reference and leaves out the comma for whichever comes first.
        bool first = true;
        const auto key = [&](const char* name) {
            member(6, name, first);
            first = false;
        };
        if (item.carriedFrom) {
            key("carriedFrom");
            appendJsonString(out_, *item.carriedFrom);
        }
        key("createdAt");
        appendJsonString(out_, encodeDate(item.createdAt));
        key("day");
        appendJsonString(out_, item.day);
        key("done");
        out_ += item.done ? "true" : "false";
        if (item.doneAt) {
            key("doneAt");
            appendJsonString(out_, encodeDate(*item.doneAt));
        }
        key("id");
        appendJsonString(out_, item.id.uuidString());
        key("kind");
        appendJsonString(out_, toString(item.kind));
        key("text");
        appendJsonString(out_, item.text);
        out_ += "\n    }";
    }

    std::string out_;
};

std::optional<VerivuItem> decodeItem(const Json& object) {
    using namespace json_read;
    if (!object.is_object()) return std::nullopt;
    const Json* id = member(object, "id");
    const Json* text = member(object, "text");
    const Json* kind = member(object, "kind");
    const Json* done = member(object, "done");
    const Json* createdAt = member(object, "createdAt");
    const Json* day = member(object, "day");
    if (!id || !text || !kind || !done || !createdAt || !day) return std::nullopt;

    VerivuItem item;
    const auto idText = string(*id);
    const auto uuid = idText ? UUID::fromString(*idText) : std::nullopt;
    const auto textValue = string(*text);
    const auto kindText = string(*kind);
    const auto kindValue = kindText ? verivuItemKindFromString(*kindText) : std::nullopt;
    const auto doneValue = boolean(*done);
    const auto created = decodeDate(*createdAt);
    const auto dayValue = string(*day);
    // One check after all the conversions, because the lines below dereference every one of these
    // optionals.
    if (!uuid || !textValue || !kindValue || !doneValue || !created || !dayValue) return std::nullopt;
    item.id = *uuid;
    item.text = *textValue;
    item.kind = *kindValue;
    item.done = *doneValue;
    item.createdAt = *created;
    item.day = *dayValue;

    if (const Json* doneAt = member(object, "doneAt")) {
        // A doneAt that is present but malformed rejects the item; dropping it quietly would lose
        // the time at the next save.
        item.doneAt = decodeDate(*doneAt);
        if (!item.doneAt) return std::nullopt;
    }
    if (const Json* carriedFrom = member(object, "carriedFrom")) {
        item.carriedFrom = string(*carriedFrom);
        if (!item.carriedFrom) return std::nullopt;
    }
    return item;
}

// One bad element rejects the whole list, and with it the ledger: skipping it would remove that
// item from the file at the next save. A null pointer stands for a missing member.
std::optional<std::vector<VerivuItem>> decodeItems(const Json* array) {
    if (array == nullptr || !array->is_array()) return std::nullopt;
    std::vector<VerivuItem> items;
    items.reserve(array->size());
    for (const Json& element : *array) {
        auto item = decodeItem(element);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

} // namespace

std::string VerivuStore::encode(const VerivuLedger& ledger) {
    LedgerWriter writer;
    writer.ledger(ledger);
    return writer.take();
}

std::optional<VerivuLedger> VerivuStore::decode(const Json& document) {
    using namespace json_read;
    if (!document.is_object()) return std::nullopt;
    auto today = decodeItems(member(document, "today"));
    auto history = decodeItems(member(document, "history"));
    const Json* currentDay = member(document, "currentDay");
    const Json* lastGapDays = member(document, "lastGapDays");
    const Json* carryOver = member(document, "carryOver");
    if (!today || !history || !currentDay || !lastGapDays || !carryOver) return std::nullopt;
    const auto dayValue = string(*currentDay);
    // Numbers out of the 64-bit range, or with a fraction, are not integers: the file is not a ledger.
    const auto gap = int64(*lastGapDays);
    const auto carry = boolean(*carryOver);
    if (!dayValue || !gap || !carry) return std::nullopt;
    std::optional<std::int64_t> keepDays;
    if (const Json* keep = member(document, "keepDays")) {
        keepDays = int64(*keep);
        if (!keepDays) return std::nullopt;
        // A negative count would delete every history item at the next prune: read it as keep forever.
        if (*keepDays < 0) keepDays.reset();
    }
    return VerivuLedger::fromStoredFields(std::move(*today), std::move(*history), *dayValue, *gap, *carry, keepDays);
}

std::optional<VerivuLedger> VerivuStore::decodeBytes(std::string_view bytes, std::string* reason) {
    std::string why;
    const auto document = parseJson(bytes, why);
    auto ledger = document ? decode(*document) : std::nullopt;
    // parseJson() gives the reason for text that is not JSON; this one is for valid JSON of the
    // wrong shape.
    if (document && !ledger) why = "it is not a ledger";
    if (!ledger && reason) *reason = std::move(why);
    return ledger;
}

VerivuLedger VerivuStore::load(Date now, const TimeZone& timeZone) const {
    removeStaleTemporaryFiles(url_);
    std::error_code error;
    const auto text = readWholeFile(url_, error);
    if (thereButUnreadable(error))
        throw FileError("Could not read the ledger “" + url_.string() + "”: " + error.message(), error);
    // No text, and nothing unusable in the file's place either: there is no ledger yet, so nothing
    // has to be set aside.
    if (!text && !holdsNoStore(error)) return VerivuLedger(now, timeZone);
    // Starts as the read error, for something in the file's place that gave no text; decodeBytes()
    // replaces it when text was read but is no ledger.
    std::string reason = error.message();
    auto ledger = text ? decodeBytes(*text, &reason) : std::nullopt;
    if (!ledger) {
        try {
            setDamagedFileAside(reason);
        } catch (const FileError& failure) {
            // The file stays where it was; the next save tries again and refuses to write over it.
            Log::error(Log::format("Verivu found an unreadable ledger in %@ (%@); it is not replaced: %@",
                                   {url_.string(), reason, failure.what()}));
        }
        return VerivuLedger(now, timeZone);
    }
    // Changes only the ledger in memory; the file keeps the old day until the next save().
    ledger->rollIfNeeded(now, timeZone);
    return std::move(*ledger);
}

void VerivuStore::save(const VerivuLedger& ledger) const {
    // Encoded first, so that a ledger that cannot be written changes nothing on disk.
    const std::string bytes = encode(ledger);
    // The user's own tasks and notes: private, as every store of ours.
    createFolders(url_.parent_path(), 0700);
    std::error_code error;
    const auto existing = readWholeFile(url_, error);
    // Something that holds no store and text that is no ledger are moved aside, and any other read
    // error stops the save; a missing file or a good ledger goes straight to the write. The digest
    // is compared before decoding, so an unchanged file skips the parse. A store that has not
    // saved yet has no digest and decodes.
    if (!existing && holdsNoStore(error)) {
        setDamagedFileAside(error.message());
    } else if (!existing && error != std::errc::no_such_file_or_directory) {
        throw FileError("Could not read the ledger “" + url_.string() + "”: " + error.message(), error);
    } else if (existing && !(written_ && digest(*existing) == *written_) && !decodeBytes(*existing)) {
        setDamagedFileAside("it is not a ledger");
    }
    writeFileAtomically(url_, bytes, AtomicWriteOptions{0600, 0700});
    // Set only after the write succeeded: if it throws, the earlier digest stays and still matches
    // an unchanged file.
    written_ = digest(bytes);
}

std::optional<std::filesystem::path> VerivuStore::takeSetAside() const { return std::exchange(setAside_, {}); }

void VerivuStore::setDamagedFileAside(const std::string& reason) const {
    std::error_code error;
    const auto aside = setFileAside(
        url_, ".corrupt", [] { return "." + UUID::random().uuidString(); }, error);
    if (!aside)
        throw FileError("Could not set the damaged ledger “" + url_.string() + "” aside: " + error.message(), error);
    Log::error(Log::format("Verivu found an unreadable ledger in %@ (%@) and kept it as %@.",
                           {url_.string(), reason, aside->string()}));
    // Comes last, because only a completed move has a path to report.
    setAside_ = *aside;
}

std::filesystem::path VerivuStore::defaultURL(const std::filesystem::path& applicationSupport) {
    return applicationSupport / "Velvetmarbles" / "dedazud" / "verivu" / fileName;
}

} // namespace quillabode
