#pragma once

#include "Breathing/VidaPreferences.hpp"
#include "Foundation/SettingsStore.hpp"

namespace quillabode {

/// Vida's preferences in the user defaults, as a data value holding their JSON document.
class VidaPreferencesStore {
public:
    static constexpr const char* key = "dedazud.vida.preferences";
    /// Where a stored value that cannot be decoded is kept before defaults replace it.
    static constexpr const char* corruptKey = "dedazud.vida.preferences.corrupt";

    explicit VidaPreferencesStore(SettingsStore& defaults) : defaults_(defaults) {}

    /// The stored preferences, normalised; the fresh defaults when nothing is stored or the stored
    /// value cannot be decoded. One key of the wrong type makes the whole value undecodable, so such
    /// a value is first copied to corruptKey with one log line: the caller writes defaults next,
    /// and the user's choices must stay recoverable. A copy kept earlier stays: a different value goes to
    /// the first free key of "<corruptKey>-2", "<corruptKey>-3", ...
    VidaPreferences load();
    /// Stores the preferences. False, with nothing written, when they cannot be encoded.
    bool save(const VidaPreferences& preferences);

private:
    SettingsStore& defaults_;
};

} // namespace quillabode
