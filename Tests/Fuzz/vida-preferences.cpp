// Vida's preferences value: decoded preferences are normalised, so they encode and decode to themselves.
#include "Breathing/VidaPreferences.hpp"
#include "Foundation/SettingsStore.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto preferences = VidaPreferences::decode(bytes);
    if (!preferences) return 0;
    std::string text;
    try {
        text = preferences->encode();
    } catch (const JsonEncodingError&) {
        std::abort();
    }
    const auto again = VidaPreferences::decode(std::string_view(text));
    if (!again || *again != *preferences) std::abort();
    // The same bytes as the settings file keeps them.
    const auto stored = SettingsStore::decodeData(SettingsStore::encodeData(text));
    if (!stored || *stored != text) std::abort();
    return 0;
}
