// The saved clocks as the preferences hold them: whatever the bytes, loading gives a state that is already
// clean (saving and loading it again changes nothing) and never more than two pins.
#include "Clocks/WorldClockState.hpp"
#include "Clocks/WorldClockStore.hpp"
#include "Foundation/SettingsStore.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quillabode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TimeZone system = TimeZone::utc();
    MemorySettingsStore defaults;
    defaults.setData("clocks", std::string_view(reinterpret_cast<const char*>(data), size));
    const WorldClockStore store(defaults, "clocks");
    const WorldClockState state = store.load(system);
    if (state.pinnedTimeZoneIdentifiers.size() > static_cast<std::size_t>(WorldClockState::maximumPins)) std::abort();
    if (store.save(state, system)) std::abort();
    if (store.load(system) != state) std::abort();
    return 0;
}
