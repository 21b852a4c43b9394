#pragma once

#include "Remote/NewsHistory.hpp"

#include <cmath>
#include <set>

namespace quillabode {

/// Which launch announcements were shown, and which to announce now: at most one a run, never during
/// the tutorial or while a character's panel is open, and not in the first seconds after launch.
class LaunchHistory {
public:
    static constexpr const char* persistenceKey = "collection.launchesShown.v1";
    /// Seconds after launch before an announcement may appear.
    static constexpr double delay = 4;

    explicit LaunchHistory(SettingsStore& defaults, const char* key = persistenceKey) : shown_(defaults, key) {}

    bool hasShownThisRun() const { return shownThisRun_; }
    const std::string& key() const { return shown_.key(); }

    std::optional<RemoteConfig::Launch> next(const RemoteConfig& config, const std::set<std::string>& installed,
                                             const std::set<std::string>& hidden, const std::string& appVersion,
                                             double elapsed, bool onboarding, bool sessionPanelOpen) const;
    /// Records the launch and ends announcements for this run.
    void markShown(const std::string& id) {
        shownThisRun_ = true;
        shown_.add(id);
    }

private:
    ShownIDs shown_;
    bool shownThisRun_ = false;
};

} // namespace quillabode
