// The settings file ("defaults.json"): what loads is read through every typed reader and the readers of the
// stored settings, upgraded, and written back without loss.
#include "Breathing/VidaPreferencesStore.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/OnScreenSet.hpp"
#include "Settings/DesktopShortcut.hpp"
#include "Settings/SettingsPersistence.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    auto document = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!document || !document->is_object()) return 0; // the store sets such a file aside
    MemorySettingsStore store(*document);
    for (const auto& [key, value] : document->items()) {
        (void)store.boolean(key);
        (void)store.number(key);
        (void)store.integer(key);
        (void)store.string(key);
        (void)store.stringArray(key);
        (void)store.data(key);
        (void)OnScreenSet::decode(value);
    }
    (void)DesktopShortcut::load(store);
    (void)VidaPreferencesStore(store).load();
    SettingsPersistence::migrate(store);
    (void)SettingsPersistence::pane(store.string(SettingsPersistence::paneKey), "zozed", {"zozed", "vida"});
    std::string text;
    try {
        text = encodeJson(store.document(), JsonStyle::prettySorted);
    } catch (const JsonEncodingError&) {
        std::abort(); // a loaded file holds no number that cannot be written back
    }
    const auto again = parseJson(text);
    if (!again || *again != store.document()) std::abort();
    return 0;
}
