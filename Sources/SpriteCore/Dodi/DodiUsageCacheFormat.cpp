/*
 * Converts the usage reader's state to the text of its cache file and back. encode writes the JSON
 * straight into one string; decode parses such text, checks its values and gathers them in a
 * Contents, which adopt then hands to the state. Both directions must use the same member names
 * and version number, and a value that encode writes outside the ranges decode accepts makes the
 * next load refuse the whole file.
 */
#include "Dodi/DodiUsageCacheFormat.hpp"

#include "Dodi/DodiUsageCommon.hpp"
#include "Foundation/Json.hpp"

#include <charconv>
#include <cmath>

namespace quillabode::DodiUsageCacheFormat {

using DodiUsageCommon::latestUnixSecond;

namespace {

// Accepts instants from the start of 1970 to the last second of 9999. The stored number counts
// from 2001 and is negative for earlier dates, so it is moved to the 1970 scale before the bounds
// are tested.
bool validDate(double secondsSince2001) {
    const double unix = secondsSince2001 + Date::unixOffset;
    return std::isfinite(secondsSince2001) && unix >= 0 && unix <= latestUnixSecond;
}

std::optional<DodiUsageState::RecordKey> parseKey(const std::string& text) {
    if (text.size() != 64) return std::nullopt;
    DodiUsageState::RecordKey key{};
    for (std::size_t i = 0; i < 32; ++i) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
        // from_chars stops at the first character that is no hex digit without calling it an
        // error, so the end is checked as well: the pair 1g would otherwise be read as 1.
        if (error != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(value);
    }
    // Only the lower-case form `encode` writes names a key.
    if (DodiUsageState::hex(key) != text) return std::nullopt;
    return key;
}

// A count that is absent or no 64-bit integer gives nullopt. A negative one is returned but raises
// the flag, which the caller shares between its four counts and tests once after the last.
std::optional<std::int64_t> nonNegativeCount(const Json& counts, const char* name, bool& invalid) {
    const Json* value = json_read::member(counts, name);
    if (!value) return std::nullopt;
    const auto number = json_read::int64(*value);
    if (!number) return std::nullopt;
    if (*number < 0) invalid = true;
    return number;
}

} // namespace

std::optional<Contents> decode(std::string_view text) {
    const auto document = parseJson(text);
    if (!document || !document->is_object()) return std::nullopt;

    const Json* storedVersion = json_read::member(*document, "version");
    const Json* cursors = json_read::member(*document, "cursors");
    const Json* records = json_read::member(*document, "records");
    const Json* hours = json_read::member(*document, "historicalHours");
    if (!storedVersion || !cursors || !records || !hours) return std::nullopt;
    if (!cursors->is_object() || !records->is_object() || !hours->is_object()) return std::nullopt;
    // An empty optional differs from any number, so a version that is not an integer is refused
    // here together with a different one.
    if (json_read::int64(*storedVersion) != version) return std::nullopt;

    // Everything is decoded and checked before any of it is used: a cache is taken whole or not at all.
    Contents contents;
    for (const auto& [path, stored] : cursors->items()) {
        if (!stored.is_object()) return std::nullopt;
        const Json* identity = json_read::member(stored, "identity");
        const Json* offset = json_read::member(stored, "offset");
        const Json* partial = json_read::member(stored, "partial");
        if (!identity || !offset || !partial) return std::nullopt;
        const auto identityText = json_read::string(*identity);
        const auto offsetValue = json_read::int64(*offset);
        const auto partialValue = json_read::boolean(*partial);
        if (!identityText || !offsetValue || *offsetValue < 0 || !partialValue) return std::nullopt;
        DodiUsageState::Cursor cursor;
        cursor.identity = *identityText;
        // The file holds only the identity's text, so the id is worked out from it again.
        cursor.id = DodiUsageLogDiscovery::FileIdentity::parse(cursor.identity);
        cursor.offset = static_cast<std::uint64_t>(*offsetValue);
        // encode writes the committed offset, so after a load both offsets start from that one
        // point.
        cursor.committedOffset = cursor.offset;
        cursor.partial = *partialValue;
        contents.cursors.emplace(path, std::move(cursor));
    }

    for (const auto& [keyText, byPath] : records->items()) {
        const auto key = parseKey(keyText);
        if (!key || !byPath.is_object()) return std::nullopt;
        for (const auto& [path, stored] : byPath.items()) {
            if (!stored.is_object()) return std::nullopt;
            const Json* at = json_read::member(stored, "at");
            const Json* counts = json_read::member(stored, "counts");
            if (!at || !counts || !counts->is_object()) return std::nullopt;
            const auto atValue = json_read::number(*at);
            if (!atValue || !validDate(*atValue)) return std::nullopt;
            bool negative = false;
            const auto input = nonNegativeCount(*counts, "input", negative);
            const auto output = nonNegativeCount(*counts, "output", negative);
            const auto creation = nonNegativeCount(*counts, "cacheCreation", negative);
            const auto read = nonNegativeCount(*counts, "cacheRead", negative);
            if (!input || !output || !creation || !read || negative) return std::nullopt;
            contents.records.push_back(
                {*key, path, DodiUsageState::UsageRecord{Date{*atValue}, {*input, *output, *creation, *read}}});
        }
    }

    for (const auto& [path, list] : hours->items()) {
        if (!list.is_array()) return std::nullopt;
        // The set puts the hours in order and merges repeats, so neither their order nor a
        // duplicate in the file matters.
        std::set<std::int64_t> set;
        for (const Json& value : list) {
            const auto hour = json_read::int64(value);
            if (!hour || *hour < 0 || *hour > static_cast<std::int64_t>(latestUnixSecond)) return std::nullopt;
            set.insert(*hour);
        }
        contents.historicalHours.emplace_back(path, std::move(set));
    }

    // The Codex figures are optional, unlike the four members above, but once present they must
    // pass every check or the whole cache is refused.
    if (const Json* stored = json_read::member(*document, "codex")) {
        auto codex = DodiCodexUsage::fromJson(*stored);
        if (!codex) return std::nullopt;
        if (!validDate(codex->observedAt.secondsSinceReferenceDate)) return std::nullopt;
        if (codex->resetsAt && !validDate(codex->resetsAt->secondsSinceReferenceDate)) return std::nullopt;
        if (!std::isfinite(codex->usedPercent) || codex->usedPercent < 0 || codex->usedPercent > 100)
            return std::nullopt;
        // A window of zero minutes is refused as well as a negative one; a used percentage of 0 is
        // valid.
        if (!std::isfinite(codex->windowMinutes) || !(codex->windowMinutes > 0)) return std::nullopt;
        if (const Json* path = json_read::member(*document, "codexPath")) {
            contents.codexPath = json_read::string(*path);
            if (!contents.codexPath) return std::nullopt;
        }
        contents.codex = std::move(codex);
    } else if (const Json* path = json_read::member(*document, "codexPath"); path && !path->is_string()) {
        // Without Codex figures a path has nothing to belong to: a string is accepted and dropped,
        // while another type still makes the cache invalid.
        return std::nullopt;
    }

    return contents;
}

// Contents comes by value so that the cursors and the Codex figures can be moved out of it.
// Records and hours are handed over one at a time, which leaves the grouping into slots and the
// path handles to the state.
void adopt(Contents contents, DodiUsageState& state) {
    state.replaceCursors(std::move(contents.cursors));
    for (const auto& item : contents.records)
        state.putRecord(item.key, item.path, item.record);
    for (const auto& [path, hours] : contents.historicalHours) {
        for (std::int64_t hour : hours)
            state.addHour(path, hour);
    }
    if (contents.codex) state.setCodex(std::move(*contents.codex), std::move(contents.codexPath));
}

std::optional<std::string> encode(const DodiUsageState& state) {
    // Written by hand: the records can number in the tens of thousands, and a document tree of them would
    // cost several times the text.
    std::string out;
    // A first guess at the size, to spare repeated growth. A slot can hold entries for several
    // paths, so the text may still outgrow it.
    out.reserve(4096 + state.slots().size() * 200);
    // Enough for either number type: the shortest form of a double takes at most 24 characters, a
    // 64-bit integer at most 20.
    char number[64];
    // to_chars gives the shortest text that reads back as the same double. A result with neither a
    // point nor an exponent gets .0 added, so 12345678 is written as 12345678.0 and stays a
    // floating-point number in the JSON.
    const auto appendDouble = [&](double value) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        if (error != std::errc()) throw JsonEncodingError("unwritable number");
        out.append(number, end);
        if (std::string_view(number, static_cast<std::size_t>(end - number)).find_first_of(".e") ==
            std::string_view::npos) {
            out += ".0";
        }
    };
    const auto appendInteger = [&](std::int64_t value) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        out.append(number, end);
        (void)error;
    };
    try {
        out += R"({"version":)";
        appendInteger(version);
        out += R"(,"cursors":{)";
        bool first = true;
        for (const auto& [path, cursor] : state.cursors()) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, path);
            out += R"(:{"identity":)";
            appendJsonString(out, cursor.identity);
            out += R"(,"offset":)";
            // The committed offset is written, not the running one, so a later start resumes from
            // the point the state holds as committed.
            appendInteger(static_cast<std::int64_t>(cursor.committedOffset));
            out += R"(,"partial":)";
            out += cursor.partial ? "true" : "false";
            out += '}';
        }
        out += R"(},"records":{)";
        first = true;
        for (const auto& [key, slot] : state.slots()) {
            if (!first) out += ',';
            first = false;
            out += '"';
            out += DodiUsageState::hex(key);
            out += R"(":{)";
            bool firstEntry = true;
            slot.forEach([&](const DodiUsageState::Entry& entry) {
                if (!firstEntry) out += ',';
                firstEntry = false;
                // Entries and hours carry a handle in place of the path, which the state turns
                // back into text; the cursors above are keyed by the text itself.
                appendJsonString(out, state.path(entry.path));
                out += R"(:{"at":)";
                // Must come before the number is written: to_chars turns an infinity or a NaN into
                // a word without reporting an error, and JSON has no such number.
                if (!entry.record.at.isFinite()) throw JsonEncodingError("unwritable date");
                appendDouble(entry.record.at.secondsSinceReferenceDate);
                out += R"(,"counts":{"input":)";
                appendInteger(entry.record.counts.input);
                out += R"(,"output":)";
                appendInteger(entry.record.counts.output);
                out += R"(,"cacheCreation":)";
                appendInteger(entry.record.counts.cacheCreation);
                out += R"(,"cacheRead":)";
                appendInteger(entry.record.counts.cacheRead);
                out += "}}";
            });
            out += '}';
        }
        out += R"(},"historicalHours":{)";
        first = true;
        for (const auto& [path, hours] : state.hoursByPath()) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, state.path(path));
            out += ":[";
            bool firstHour = true;
            for (std::int64_t hour : hours) {
                if (!firstHour) out += ',';
                firstHour = false;
                appendInteger(hour);
            }
            out += ']';
        }
        out += '}';
        // Both Codex members are left out when there are no figures, a form decode accepts. The
        // path is written only along with them.
        if (state.lastCodex()) {
            out += R"(,"codex":)";
            out += encodeJson(state.lastCodex()->toJson(), JsonStyle::compact);
            if (state.lastCodexPath()) {
                out += R"(,"codexPath":)";
                appendJsonString(out, *state.lastCodexPath());
            }
        }
        out += '}';
    } catch (const JsonEncodingError&) {
        // The text built so far is dropped, so the caller gets a complete document or nothing.
        return std::nullopt;
    }
    return out;
}

} // namespace quillabode::DodiUsageCacheFormat
