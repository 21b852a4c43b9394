/*
 * Chooses the next news item or launch announcement to show, skipping those whose ids are in the
 * stored list. Both next methods walk the configuration in its own order and return the first
 * entry that passes their tests. They record nothing: until its id goes in through ShownIDs::add,
 * the same entry can be returned again.
 */
#include "Foundation/SettingsStore.hpp"
#include "Remote/AppVersion.hpp"
#include "Remote/LaunchHistory.hpp"
#include "Remote/NewsHistory.hpp"

#include <algorithm>

namespace quillabode {

namespace {

/// Whether the item's minimum version parses and ours reaches it.
bool reaches(const AppVersion& ours, const std::string& minApp) {
    // A minimum that does not parse hides the item, whereas an unparsable config.minApp in
    // LaunchHistory::next holds nothing back.
    const auto minimum = AppVersion::parse(minApp);
    return minimum && !(ours < *minimum);
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

std::vector<std::string> ShownIDs::read() const {
    return defaults_.stringArray(key_).value_or(std::vector<std::string>{});
}

// Reads the whole list, changes it and writes it back, so an id added twice is stored once.
void ShownIDs::add(const std::string& id) {
    auto ids = read();
    ids.push_back(id);
    // Byte order is code-point order for UTF-8.
    std::sort(ids.begin(), ids.end());
    // unique drops only adjacent duplicates and so relies on the sort: "a", "c" plus "a" becomes
    // "a", "a", "c" and then "a", "c".
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    defaults_.setStringArray(key_, ids);
}

std::optional<RemoteConfig::News> NewsHistory::next(const RemoteConfig& config, const std::string& character,
                                                    const std::string& appVersion, bool onScreen) const {
    if (!onScreen) return std::nullopt;
    const auto ours = AppVersion::parse(appVersion);
    if (!ours) return std::nullopt;
    const auto shown = shown_.read();
    for (const auto& item : config.news)
        if (item.character == character && !contains(shown, item.id) && reaches(*ours, item.minApp)) return item;
    return std::nullopt;
}

std::optional<RemoteConfig::Launch> LaunchHistory::next(const RemoteConfig& config,
                                                        const std::set<std::string>& installed,
                                                        const std::set<std::string>& hidden,
                                                        const std::string& appVersion, double elapsed, bool onboarding,
                                                        bool sessionPanelOpen) const {
    if (shownThisRun_ || onboarding) return std::nullopt;
    // NaN must be stopped here, because NaN < delay is false and would pass the next test as if
    // the delay were over.
    if (sessionPanelOpen || !std::isfinite(elapsed)) return std::nullopt;
    if (elapsed < delay) return std::nullopt;
    const auto ours = AppVersion::parse(appVersion);
    if (!ours) return std::nullopt;
    // An update notice takes precedence over announcements.
    if (const auto minimum = AppVersion::parse(config.minApp); minimum && *ours < *minimum) return std::nullopt;
    const auto shown = shown_.read();
    for (const auto& launch : config.launches) {
        // A launch is announced only for a character that is installed and not hidden; a failing
        // entry is skipped and the search goes on.
        if (!installed.contains(launch.character) || hidden.contains(launch.character)) continue;
        if (!config.isEnabled(launch.character) || contains(shown, launch.id)) continue;
        if (reaches(*ours, launch.minApp)) return launch;
    }
    return std::nullopt;
}

} // namespace quillabode
