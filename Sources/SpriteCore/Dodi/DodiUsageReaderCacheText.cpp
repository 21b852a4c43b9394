/*
 * Builds the cache's JSON text straight from the state, section by section: cursors, records by
 * key and path, historical hours, then the Codex figures if there are some. Member names and value
 * types must match what loadCache accepts, since one mismatch there rejects the whole file. A
 * value that cannot be written ends the work with no text at all.
 */
#include "Dodi/DodiUsageReader.hpp"

#include "Foundation/Json.hpp"

#include <charconv>

namespace quillabode {

std::optional<std::string> DodiUsageReader::cacheText() const {
    // Written by hand: the records can number in the tens of thousands, and a document tree of them would
    // cost several times the text.
    std::string out;
    // A rough guess that saves regrowth, not a limit: 1,000 records reserve 204,096 bytes.
    out.reserve(4096 + records_.size() * 200);
    char number[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale.
    const auto appendDouble = [&](double value) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        if (error != std::errc()) throw JsonEncodingError("unwritable number");
        out.append(number, end);
        // Keeps whole values recognisable as floating point: "5" becomes "5.0", while "1e+22"
        // already has its mark.
        if (std::string_view(number, static_cast<std::size_t>(end - number)).find_first_of(".e") ==
            std::string_view::npos) {
            out += ".0";
        }
    };
    // An int64 needs at most 20 characters, so the buffer cannot run out.
    const auto appendInteger = [&](std::int64_t value) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        out.append(number, end);
        (void)error;
    };
    try {
        // The number must change together with cacheVersion, or the reader refuses its own file.
        out += R"({"version":2,"cursors":{)";
        bool first = true;
        for (const auto& [path, cursor] : cursors_) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, path);
            out += R"(:{"identity":)";
            appendJsonString(out, cursor.identity);
            out += R"(,"offset":)";
            // The committed offset is written, not the reading position; the next start goes on
            // from here.
            appendInteger(static_cast<std::int64_t>(cursor.committedOffset));
            out += R"(,"partial":)";
            out += cursor.partial ? "true" : "false";
            out += '}';
        }
        out += R"(},"records":{)";
        first = true;
        for (const auto& [key, slot] : records_) {
            const auto& entries = slot.entries;
            // Skipped before the comma is dealt with, so an empty slot leaves no stray separator.
            if (entries.empty()) continue;
            if (!first) out += ',';
            first = false;
            out += '"';
            out += hex(key);
            out += R"(":{)";
            bool firstEntry = true;
            for (const Entry& entry : entries) {
                if (!firstEntry) out += ',';
                firstEntry = false;
                // Written as text because an index means something only within this run's path
                // table.
                appendJsonString(out, paths_[entry.path]);
                out += R"(:{"at":)";
                // Checked first because to_chars would write "inf" or "nan" without an error, and
                // JSON has neither.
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
            }
            out += '}';
        }
        out += R"(},"historicalHours":{)";
        first = true;
        for (const auto& [path, hours] : historicalHours_) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, paths_[path]);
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
        if (lastCodex_) {
            out += R"(,"codex":)";
            out += encodeJson(lastCodex_->toJson(), JsonStyle::compact);
            // Written only beside the figures, as loading takes the path over only with them.
            if (lastCodexPath_) {
                out += R"(,"codexPath":)";
                appendJsonString(out, *lastCodexPath_);
            }
        }
        out += '}';
    } catch (const JsonEncodingError&) {
        // The half-built text is dropped, so a broken document never reaches the file.
        return std::nullopt;
    }
    return out;
}

} // namespace quillabode
