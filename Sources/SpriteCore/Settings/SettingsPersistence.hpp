#pragma once

#include <optional>
#include <set>
#include <string>

namespace quillabode {

class SettingsStore;

/// Which settings pane was open last, whether the first-run tutorial is done, and the one-time
/// upgrade of older installations' settings keys.
namespace SettingsPersistence {

inline constexpr const char* versionKey = "collection.settingsVersion";
inline constexpr const char* tutorialKey = "collection.tutorialCompleted.v1";
inline constexpr const char* paneKey = "collection.settingsPane.v2";
/// Written by the application controller; only read here.
inline constexpr const char* activeCharacterKey = "collection.activeCharacter";
inline constexpr int currentVersion = 2;

/// Brings the keys to version 2; nothing when they are there already. An installation that had a
/// focused character counts as having seen the tutorial.
void migrate(SettingsStore& defaults);

/// The raw value of the pane to restore: `saved` when it names a fixed pane or an available
/// character, else `active`.
std::string pane(const std::optional<std::string>& saved, const std::string& active,
                 const std::set<std::string>& available);

} // namespace SettingsPersistence

} // namespace quillabode
