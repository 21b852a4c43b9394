// The ledger file: whatever loads writes back, and reads back the same; rolling to another day keeps it writable.
#include "Foundation/TimeZone.hpp"
#include "Ledger/VerivuStore.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)VerivuLedger::parse(bytes);
    auto ledger = VerivuStore::decodeBytes(bytes);
    if (!ledger) return 0;
    // A loaded ledger must save: encode throws on anything the file format cannot hold.
    const std::string written = VerivuStore::encode(*ledger);
    const auto back = VerivuStore::decodeBytes(written);
    if (!back || *back != *ledger) std::abort();
    static const TimeZone zone = TimeZone::fixed(3600).value();
    ledger->rollIfNeeded(Date::fromUnix(1'750'000'000), zone);
    ledger->prune(Date::fromUnix(1'750'000'000), zone);
    (void)ledger->markdown();
    (void)VerivuStore::encode(*ledger);
    return 0;
}
