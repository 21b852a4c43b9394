/*
 * Loads and saves the preferences as encoded bytes under one settings key. A value that cannot be
 * decoded is copied to another key before defaults are returned, because the next save replaces
 * the original.
 */
#include "Breathing/VidaPreferencesStore.hpp"

#include "Foundation/Logger.hpp"

namespace quillabode {

VidaPreferences VidaPreferencesStore::load() {
    const auto stored = defaults_.value(key);
    if (!stored) return VidaPreferences();
    const auto bytes = SettingsStore::decodeData(*stored);
    auto preferences = bytes ? VidaPreferences::decode(std::string_view(*bytes)) : std::nullopt;
    if (preferences) return *preferences;

    // A copy kept earlier is never written over: the next free key of corruptKey, "-2", "-3", ... holds this one.
    std::string keptUnder = corruptKey;
    for (int attempt = 2;; ++attempt) {
        const auto kept = defaults_.value(keptUnder);
        // An equal copy also ends the search, so loading the same damaged value again adds no
        // further key. With a different value under corruptKey, this one goes to the name ending
        // in "-2".
        if (!kept || *kept == *stored) break;
        keptUnder = std::string(corruptKey) + "-" + std::to_string(attempt);
    }
    defaults_.set(keptUnder, *stored);
    Log::error(Log::format("Vida could not read its preferences; they were kept under %@ and defaults are used.",
                           {keptUnder}));
    return VidaPreferences();
}

// Encoding finishes before the store is touched, so a number that is not finite returns false and
// leaves the stored value as it was.
bool VidaPreferencesStore::save(const VidaPreferences& preferences) {
    std::string bytes;
    try {
        bytes = preferences.encode();
    } catch (const JsonEncodingError&) {
        return false;
    }
    defaults_.setData(key, bytes);
    return true;
}

} // namespace quillabode
