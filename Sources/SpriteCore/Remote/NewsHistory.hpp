#pragma once

#include <string>

namespace quillabode {

class SettingsStore;

/// Which news items were shown. News arrives with the signed configuration.
class NewsHistory {
public:
    NewsHistory(SettingsStore& defaults, std::string key) : defaults_(defaults), key_(std::move(key)) {}
    const std::string& key() const { return key_; }

private:
    SettingsStore& defaults_;
    std::string key_;
};

} // namespace quillabode
