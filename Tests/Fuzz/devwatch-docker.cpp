// The developer watch's reader of a container engine's JSON answers: the container listing and the
// version, written by whatever process listens on the engine's socket.

#include "DevWatch/DevWatchDockerClient.hpp"
#include "Foundation/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

using namespace quillabode;

// The same bytes go to both decoders and to the version check; a broken rule traps, which ends the
// process so the run counts as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        const auto records = DevWatchDockerClient::decodeContainers(body);
        if (records.size() > 2000) __builtin_trap();
        std::set<std::string> ids;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& record = records[i];
            // `insert` returns false in `second` for an id already seen, so a duplicate traps as
            // well.
            if (!record.hasSafeID() || !ids.insert(record.id).second) __builtin_trap();
            if (record.name.empty() || !UnicodeText::isValidUTF8(record.name)) __builtin_trap();
            // Cleaning a cleaned text must change nothing, which shows that the record already
            // holds the cleaned form.
            if (DevWatchDockerClient::clean(record.name) != record.name) __builtin_trap();
            if (DevWatchDockerClient::clean(record.image) != record.image) __builtin_trap();
            if (record.projectDirectory && !record.projectDirectory->starts_with('/')) __builtin_trap();
            // Ports must strictly ascend: 80, 443 passes, 80, 80 traps. Starting at 1 keeps `p -
            // 1` in range and lets empty lists through.
            for (std::size_t p = 1; p < record.ports.size(); ++p)
                if (record.ports[p - 1] >= record.ports[p]) __builtin_trap();
            // Equal names may be neighbours; only a descending pair traps.
            if (i > 0 && UnicodeText::canonicalCompare(records[i - 1].name, record.name) > 0) __builtin_trap();
        }
    } catch (const DevWatchDockerFailure& failure) {
        if (failure.kind() != DevWatchDockerFailure::Case::invalidResponse) __builtin_trap();
    } catch (const DevWatchDockerDecodingError&) {
    }
    // A separate try, so a body refused as a listing still reaches the version decoder.
    try {
        const auto version = DevWatchDockerClient::decodeAPIVersion(body);
        DevWatchDockerClient::supportsTermStop(version);
    } catch (const DevWatchDockerDecodingError&) {
    }
    // The raw body, outside any try: an exception here would end the run.
    DevWatchDockerClient::supportsTermStop(body);
    return 0;
}
