#pragma once

#include "Foundation/Scheduler.hpp"
#include "Remote/ControlClient.hpp"
#include "Remote/ControlSystem.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace quillabode {

class Clock;
class FetchingControlSystem;
class HttpClient;
class Scheduler;

/// The configuration service over the network: the fetching service with Qt Network as its transport
/// (no redirects, no local cache, TLS verified as usual, bodies cut off past their caps).
class NetworkControlSystem final : public ControlSystem {
public:
    /// `firstFetchDelay` holds the first fetch back after start(), so that the TLS library it loads does not
    /// delay the characters coming on screen; until then the cached or built-in document is in force.
    NetworkControlSystem(const Clock& clock, Scheduler& scheduler, std::string configKey,
                         std::filesystem::path cacheFile, double requestTimeout = ControlClient::defaultTimeout,
                         double firstFetchDelay = 0);
    ~NetworkControlSystem() override;

    const RemoteConfig& config() const override;
    void start() override;
    void stop() override;
    FetchingControlSystem& service() { return *service_; }

    /// The configuration's requests over an HTTP client; once the client is gone each fails as cancelled.
    static ControlClient::Send transport(std::weak_ptr<HttpClient> client);

    /// How long the application's service waits after start() before its first fetch.
    static constexpr double launchFetchDelay = 2;

private:
    Scheduler& scheduler_;
    double firstFetchDelay_;
    Scheduled firstFetch_;
    std::shared_ptr<HttpClient> client_;
    std::unique_ptr<FetchingControlSystem> service_;
};

} // namespace quillabode
