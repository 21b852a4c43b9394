/*
 * Shared helpers for tests of the usage reader: a temporary home with the agents' log locations,
 * builders for single log lines, and a sample cache. A test usually builds lines, appends them
 * below the home with appendText, and then makes a reader over that home. The line builders return
 * text that ends in a newline, so calls can be joined to make a log.
 */
#pragma once

#include "Dodi/DodiUsageReader.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Json.hpp"
#include "TestSupport.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace quillabode::testing {

/// A temporary home folder with the agents' log folders and a few writers of realistic log lines.
class AgentHome {
public:
    const std::filesystem::path& path() const { return folder_.path(); }
    // Without an argument this gives the log folder itself. The argument must be relative, since
    // joining an absolute path would replace the home.
    std::filesystem::path claude(const std::string& relative = "") const {
        return relative.empty() ? path() / ".claude/projects" : path() / ".claude/projects" / relative;
    }
    std::filesystem::path codex(const std::string& relative = "") const {
        return relative.empty() ? path() / ".codex/sessions" : path() / ".codex/sessions" / relative;
    }
    std::filesystem::path cache() const { return path() / "data/Velvetmarbles/dedazud/dodi/usage-cache.json"; }

    /// A reader over this home, in UTC unless told otherwise.
    DodiUsageReader reader(bool withCache = false, const char* zone = "UTC") const {
        // This passes the cache's location without creating a file. The zone must be a name the
        // lookup knows, because its result is dereferenced at once.
        return DodiUsageReader(path(), withCache ? std::optional(cache()) : std::nullopt,
                               DodiUsageCalendar(*TimeZone::named(zone)));
    }

private:
    // The home lives as long as this object, and path() returns a reference into it.
    TemporaryFolder folder_;
};

inline void appendText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // Appending lets a test extend a log between two reads. Binary mode keeps the bytes as given,
    // and the stream is closed on return, so a reader sees all the text.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

inline std::string claudeLine(const std::string& id, const std::string& timestamp, long long input, long long output,
                              long long cacheCreation = 0, long long cacheRead = 0) {
    std::string message = R"({"model":"claude-sonnet-4-20250514",)";
    // An empty id leaves the field out entirely, which differs from an id that is an empty string.
    if (!id.empty()) message += R"("id":")" + id + R"(",)";
    message += R"("type":"message","role":"assistant","content":[{"type":"text","text":"hello"}],"usage":{)";
    message += R"("input_tokens":)" + std::to_string(input) + R"(,"cache_creation_input_tokens":)" +
               std::to_string(cacheCreation) + R"(,"cache_read_input_tokens":)" + std::to_string(cacheRead) +
               R"(,"output_tokens":)" + std::to_string(output) + R"(,"service_tier":"standard"}})";
    return R"({"parentUuid":null,"isSidechain":false,"type":"assistant","timestamp":")" + timestamp +
           R"(","message":)" + message + "}\n";
}

inline std::string codexLine(const std::string& timestamp, const std::string& used, const std::string& window = "300",
                             const std::string& resets = "1900000000", const std::string& extra = "") {
    // The figures are inserted as raw JSON, so a test can pass null or a malformed value. The
    // extra text lands inside "rate_limits" after "secondary" and must begin with a comma.
    return R"({"timestamp":")" + timestamp + R"(","type":"event_msg","payload":{"type":"token_count","info":null,)" +
           R"("rate_limits":{"primary":{"used_percent":)" + used + R"(,"window_minutes":)" + window +
           R"(,"resets_at":)" + resets + R"(},"secondary":null)" + extra + "}}}\n";
}

// The text must be a valid date, as the parsed result is used without a check.
inline Date at(const std::string& iso) { return *parseISO8601(iso); }

/// The key text of the one record in `validUsageCache()`.
inline std::string cachedKeyText() { return DodiUsageReader::hex(DodiUsageReader::recordKey("message:a")); }

/// A cache with one of everything, an empty record map and a key of its own.
inline Json validUsageCache() {
    // The text is put together in pieces because the first record's key is computed. The hours are
    // out of order and one appears twice, and "unknown" stands for a key the reader has no use
    // for.
    return Json::parse(
        R"({"version":2,
        "cursors":{"/logs/a.jsonl":{"identity":"1:2:3.0","offset":10,"partial":true}},
        "records":{")" +
        cachedKeyText() +
        R"(":{"/logs/a.jsonl":{"at":1000.5,"counts":{"input":1,"output":2,"cacheCreation":3,"cacheRead":4}}},
                   ")" +
        std::string(64, '0') + R"(":{}},
        "historicalHours":{"/logs/a.jsonl":[7200,3600,3600]},
        "codex":{"usedPercent":7,"windowMinutes":300,"resetsAt":2000,"planType":"plus","observedAt":1500},
        "codexPath":"/logs/c.jsonl",
        "unknown":[1]})");
}

} // namespace quillabode::testing
