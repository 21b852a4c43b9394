#pragma once

#include "Clocks/WorldClockState.hpp"
#include "Foundation/SettingsStore.hpp"

#include <optional>
#include <string>

namespace quillabode {

/// Where the saved clocks live: one data value of compact JSON under a key of the user's preferences.
class WorldClockStore {
public:
    /// The key the application keeps the clocks under.
    static constexpr const char* standardKey = "clock.worldClocks.v1";

    WorldClockStore(SettingsStore& defaults, std::string key) : defaults_(&defaults), key_(std::move(key)) {}

    /// The stored clocks normalised for the system's zone; the default state when nothing (or nothing
    /// readable) is stored. Never fails and never writes.
    WorldClockState load(const TimeZone& systemTimeZone) const;
    /// Writes the normalised state. Returns the reason when it could not be encoded, or when the preferences take
    /// no change (they could not be read at start, so their clocks are not these); nothing is written then.
    std::optional<std::string> save(const WorldClockState& state, const TimeZone& systemTimeZone) const;
    /// Tries the preferences that hold the clocks again and gives what keeps them from being read or saved
    /// (SettingsStore::checkFile).
    std::optional<SettingsProblem> checkFile() const;
    /// The same, as last found, trying nothing (SettingsStore::problem).
    std::optional<SettingsProblem> problem() const;

    SettingsStore& defaults() const { return *defaults_; }
    const std::string& key() const { return key_; }

private:
    SettingsStore* defaults_;
    std::string key_;
};

} // namespace quillabode
