#pragma once

#include "DevWatch/DevWatchDockerContainer.hpp"
#include "DevWatch/DevWatchDockerFailure.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// Lists the user's running containers and stops one, over the engine's own socket of this user.
/// Every call opens its own connection and blocks for up to 2 seconds per request.
class DevWatchDockerClient {
public:
    /// `runtimeDirectory` is $XDG_RUNTIME_DIR (empty when unset).
    explicit DevWatchDockerClient(std::string homeDirectory, std::string runtimeDirectory = {});

    const std::string& homeDirectory() const { return homeDirectory_; }
    /// The sockets tried, in order.
    const std::vector<std::string>& socketPaths() const { return socketPaths_; }
    /// The first socket that may be used now.
    std::optional<std::string> socketPath() const;
    /// Whether an engine socket may be used now.
    bool available() const { return socketPath().has_value(); }

    /// The running containers, sorted by name. Throws DevWatchDockerFailure, DevWatchHTTPFailure or
    /// DevWatchDockerDecodingError.
    std::vector<DevWatchDockerContainer> containers() const;
    /// Stops the container the user confirmed, once the engine's API and a fresh listing show it unchanged
    /// and `stillAuthorized` (asked right before the stop request) agrees. Throws as containers() does.
    void stop(const DevWatchDockerContainer& container, const std::function<bool()>& stillAuthorized) const;

    /// Whether an engine of this API version ("1.42") can be asked to stop with SIGTERM and no time limit.
    static bool supportsTermStop(std::string_view version);
    /// The records of a listing's body: running, valid, deduplicated and sorted by name.
    static std::vector<DevWatchDockerContainer> decodeContainers(std::string_view body);
    /// The engine's API version from the body of a version answer.
    static std::string decodeAPIVersion(std::string_view body);
    /// Without control and format characters, and at most 4096 scalars.
    static std::string clean(std::string_view text);

private:
    std::vector<DevWatchDockerContainer> containers(const std::string& socketPath) const;

    std::string homeDirectory_;
    std::string runtimeDirectory_;
    std::vector<std::string> socketPaths_;
};

} // namespace quillabode
