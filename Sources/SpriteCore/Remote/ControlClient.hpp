#pragma once

#include "Foundation/Date.hpp"
#include "Remote/RemoteConfigCache.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace quillabode {

/// One GET of the configuration's transport: no redirect is followed, no local cache is used, and the
/// body is read no further than one byte past its cap.
struct ControlRequest {
    std::string url;
    /// Seconds without progress before the request fails.
    double timeout = 20;
    std::size_t maxBodyBytes = 0;
};

struct ControlResponse {
    /// No HTTP answer: no connection, a TLS failure, a time-out, a cancelled request.
    bool failed = false;
    /// The transport's words for a failure, for the log.
    std::string failure;
    int status = 0;
    std::string body;
    /// The body went past maxBodyBytes; reading stopped there.
    bool tooLarge = false;
};

/// Fetches the signed configuration document and its ".sig", and verifies them.
class ControlClient {
public:
    using Send = std::function<void(ControlRequest, std::function<void(ControlResponse)>)>;
    /// The verified document, or why there is none (one line for the log).
    struct Outcome {
        std::optional<RemoteConfigCache> cache;
        std::string failure;
    };

    static constexpr std::size_t maxDocumentBytes = 1024 * 1024;
    static constexpr std::size_t maxSignatureBytes = 1024;
    static constexpr double defaultTimeout = 20;

    ControlClient(Send send, std::string configKey, double timeout = defaultTimeout)
        : send_(std::move(send)), configKey_(std::move(configKey)), timeout_(timeout) {}

    /// The completion runs once, from the transport's completions.
    void fetchConfig(const std::string& url, Date now, std::function<void(Outcome)> completion) const;

    /// The signature body as read: UTF-8, white space and newlines trimmed, strict standard Base64.
    static std::optional<std::string> decodeSignature(const std::string& body);

private:
    Send send_;
    std::string configKey_;
    double timeout_;
};

} // namespace quillabode
