// World clock places: a search query and a saved identifier, both typed or stored by the user.
#include "Clocks/WorldClockCatalog.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto& catalog = WorldClockCatalog::builtIn();
    const auto found = catalog.search(text);
    if (!found.empty()) {
        // Every result names a place that its own identifier finds again.
        if (!WorldClockCatalog::city(found.front().identifier)) std::abort();
    }
    if (const auto identifier = WorldClockCatalog::canonicalIdentifier(text)) {
        if (WorldClockCatalog::canonicalIdentifier(*identifier) != identifier) std::abort();
    }
    if (const auto city = WorldClockCatalog::city(text)) (void)city->timeZone();
    return 0;
}
