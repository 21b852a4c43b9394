#pragma once

#include "Foundation/Scheduler.hpp"
#include "Foundation/UUID.hpp"
#include "Foundation/Weakly.hpp"
#include "Remote/ControlClient.hpp"
#include "Remote/ControlSystem.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

class Clock;

/// The configuration in force: the verified cache from the start, then each fetched document that
/// verifies, is not older than the one in force, and has been cached. Fetches once at start, then
/// every poll interval when the cache is missing or six hours old. Failures keep what is in force and
/// leave one log line; a build without a web service says so once instead. Main thread only.
class FetchingControlSystem final : public ControlSystem {
public:
    struct Environment {
        ControlClient::Send send;
        const Clock& clock;
        Scheduler& scheduler;
        /// The 32 raw bytes of the configuration key; anything else fails every document.
        std::string configKey;
        std::filesystem::path cacheFile;
        /// Evaluated at each fetch.
        std::function<std::string()> configURL;
        double pollInterval = 900;
        double requestTimeout = ControlClient::defaultTimeout;
    };

    explicit FetchingControlSystem(Environment environment);
    ~FetchingControlSystem() override;

    const RemoteConfig& config() const override { return config_; }
    void start() override;
    void stop() override;

    const std::optional<RemoteConfigCache>& cache() const { return cache_; }
    bool isFetching() const { return fetching_; }
    /// Starts a fetch when forced, without a cache, or with a stale one, unless one is running.
    void fetch(bool forceConfig);

    /// The key from its Base64 text; empty (so nothing verifies) when the text is not Base64.
    static std::string decodeKey(const std::string& base64);

private:
    void finish(const UUID& generation, const std::string& url, ControlClient::Outcome outcome);

    Environment env_;
    RemoteConfig config_;
    std::optional<RemoteConfigCache> cache_;
    Scheduled polling_;
    bool fetching_ = false;
    bool stopped_ = false;
    bool saidNoService_ = false;
    UUID generation_;
    Lifetime<FetchingControlSystem> lifetime_;
};

} // namespace quillabode
