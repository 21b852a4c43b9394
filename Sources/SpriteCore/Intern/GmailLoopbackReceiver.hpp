#pragma once

#include "Intern/InternHTTPTransport.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// Receives the browser's return from the mail provider's sign-in page on this computer. Main thread only.
class GmailLoopbackReceiver {
public:
    virtual ~GmailLoopbackReceiver() = default;
    /// Ends any earlier run, opens the listener and gives its redirect URL once it listens; fails with
    /// InternError timedOut when stopped first.
    virtual void start(InternDone<std::string> done) = 0;
    /// The URL of the first valid callback request, at once when it already came; InternError transport
    /// when nothing listens or another caller already waits; timedOut when stopped first.
    virtual void receive(InternDone<std::string> done) = 0;
    /// Closes everything and fails any waiting caller with timedOut. Safe in any state.
    virtual void stop() = 0;
};

/// What the loopback listener answers to one request, apart from its sockets.
struct GmailLoopbackRequest {
    static constexpr std::size_t maxRequestBytes = 8192;
    static constexpr const char* callbackPath = "/oauth/callback";

    /// The resolved callback URL when the request is a GET of the callback path on the listener's own
    /// address and port; none otherwise.
    std::optional<std::string> callback;
    /// The complete answer: 200 with "You can return to Quillabode." or 404 with "Unknown request.".
    std::string answer;

    /// Judges a request whose header is complete (it holds CR LF CR LF) against the running redirect URL.
    static GmailLoopbackRequest judge(std::string_view request, const std::string& redirect);

    /// A request target made absolute against a base URL (RFC 3986 reference resolution); none when either
    /// does not parse.
    static std::optional<std::string> resolve(std::string_view target, const std::string& base);

    /// The redirect URL for a port: "http://127.0.0.1:<port>/oauth/callback".
    static std::string redirectFor(int port);
};

} // namespace quillabode
