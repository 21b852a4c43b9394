#include "Remote/NetworkControlSystem.hpp"

#include "Foundation/Paths.hpp"
#include "Platform/HelperHttpClient.hpp"
#include "Platform/QtHttpClient.hpp"
#include "Remote/ControlKeys.hpp"
#include "Remote/FetchingControlSystem.hpp"

namespace quillabode {

ControlClient::Send NetworkControlSystem::transport(std::weak_ptr<HttpClient> client) {
    return [client](ControlRequest request, std::function<void(ControlResponse)> completion) {
        const auto http = client.lock();
        if (!http) {
            completion(ControlResponse{true, "cancelled", 0, {}, false});
            return;
        }
        HttpRequest get;
        get.url = std::move(request.url);
        get.timeout = request.timeout;
        get.followRedirects = false;
        get.maxBodyBytes = request.maxBodyBytes;
        http->send(std::move(get), [completion = std::move(completion)](HttpResponse response) {
            ControlResponse result;
            result.failed = response.failure != HttpResponse::Failure::none;
            result.failure =
                response.failure == HttpResponse::Failure::timedOut ? "timed out" : response.errorDescription;
            result.status = response.status;
            result.body = std::move(response.body);
            result.tooLarge = response.tooLarge;
            completion(std::move(result));
        });
    };
}

namespace {

/// The fetch repeats for as long as the application runs: through the network helper the TLS library is loaded
/// in the helper's short-lived process, never here. Without the helper (a program moved out of its folder) the
/// application fetches by itself.
std::shared_ptr<HttpClient> standardClient() {
    if (const auto helper = HelperHttpClient::standardHelper(Paths::executable()))
        return std::make_shared<HelperHttpClient>(*helper);
    return std::make_shared<QtHttpClient>();
}

} // namespace

NetworkControlSystem::NetworkControlSystem(const Clock& clock, Scheduler& scheduler, std::string configKey,
                                           std::filesystem::path cacheFile, double requestTimeout,
                                           double firstFetchDelay)
    : scheduler_(scheduler), firstFetchDelay_(firstFetchDelay), client_(standardClient()) {
    service_ = std::make_unique<FetchingControlSystem>(
        FetchingControlSystem::Environment{transport(client_), clock, scheduler, std::move(configKey),
                                           std::move(cacheFile), ControlKeys::configURL, 900, requestTimeout});
    service_->onChange = [this] {
        if (onChange) onChange();
    };
}

NetworkControlSystem::~NetworkControlSystem() {
    // The service goes first, so no answer reaches it once the client aborts what is still running.
    service_.reset();
}

const RemoteConfig& NetworkControlSystem::config() const { return service_->config(); }
void NetworkControlSystem::start() {
    if (firstFetchDelay_ <= 0) {
        service_->start();
        return;
    }
    if (firstFetch_.isActive()) return;
    firstFetch_ = scheduler_.after(firstFetchDelay_, [this] {
        firstFetchDelay_ = 0;
        service_->start();
    });
}
void NetworkControlSystem::stop() {
    firstFetch_.cancel();
    service_->stop();
    // Requests still running are aborted; their answers would be dropped anyway.
    client_.reset();
}

} // namespace quillabode
