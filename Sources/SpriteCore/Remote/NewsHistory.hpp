#pragma once

#include "Remote/RemoteConfig.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quillabode {

class SettingsStore;

/// The ids of items shown once, stored as a sorted array of strings that only grows. A stored value of
/// another type reads as empty and is replaced by the next record.
class ShownIDs {
public:
    ShownIDs(SettingsStore& defaults, std::string key) : defaults_(defaults), key_(std::move(key)) {}
    std::vector<std::string> read() const;
    /// Adds the id and writes the whole sorted array back, even when it was there already.
    void add(const std::string& id);
    const std::string& key() const { return key_; }

private:
    SettingsStore& defaults_;
    std::string key_;
};

/// Which news items were shown, and which to show next.
class NewsHistory {
public:
    NewsHistory(SettingsStore& defaults, std::string key) : shown_(defaults, std::move(key)) {}
    const std::string& key() const { return shown_.key(); }

    /// The first item in document order for the character that was not shown yet and whose minimum
    /// version ours reaches; none when the character is not on screen or our version does not parse.
    std::optional<RemoteConfig::News> next(const RemoteConfig& config, const std::string& character,
                                           const std::string& appVersion, bool onScreen) const;
    void markShown(const std::string& id) { shown_.add(id); }

private:
    ShownIDs shown_;
};

} // namespace quillabode
