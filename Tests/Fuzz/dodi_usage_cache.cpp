// The meter's cache file: any bytes are taken whole or not at all, and what is taken is written back as a
// text that reads back to the same state.
#include "Dodi/DodiUsageCacheFormat.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    auto contents = DodiUsageCacheFormat::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!contents) return 0;
    DodiUsageState state;
    DodiUsageCacheFormat::adopt(std::move(*contents), state);
    // Everything a valid cache holds can be written.
    const auto text = DodiUsageCacheFormat::encode(state);
    if (!text) std::abort();
    auto again = DodiUsageCacheFormat::decode(*text);
    if (!again) std::abort();
    DodiUsageState reread;
    DodiUsageCacheFormat::adopt(std::move(*again), reread);
    if (reread.cursorCount() != state.cursorCount() || reread.recordCount() != state.recordCount()) std::abort();
    if (reread.totals() != state.totals() || reread.lastCodex() != state.lastCodex()) std::abort();
    if (reread.lastCodexPath() != state.lastCodexPath() || reread.hourCounts() != state.hourCounts()) std::abort();
    for (const auto& [path, cursor] : state.cursors()) {
        const auto other = reread.cursors().find(path);
        if (other == reread.cursors().end() || other->second.identity != cursor.identity ||
            other->second.offset != cursor.committedOffset || other->second.partial != cursor.partial)
            std::abort();
    }
    for (const auto& [key, slot] : state.slots()) {
        if (reread.records(key) != state.records(key)) std::abort();
    }
    return 0;
}
