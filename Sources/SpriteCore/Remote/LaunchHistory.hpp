#pragma once

namespace quillabode {

class SettingsStore;

/// Which launch announcements were shown. The announcements themselves arrive with the signed
/// configuration; until then nothing is ever shown.
class LaunchHistory {
public:
    static constexpr const char* persistenceKey = "collection.launchesShown.v1";

    explicit LaunchHistory(SettingsStore& defaults, const char* key = persistenceKey)
        : defaults_(defaults), key_(key) {}

    bool hasShownThisRun() const { return shownThisRun_; }
    const char* key() const { return key_; }

private:
    SettingsStore& defaults_;
    const char* key_;
    bool shownThisRun_ = false;
};

} // namespace quillabode
