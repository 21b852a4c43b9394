#pragma once

#include "Foundation/Date.hpp"
#include "Intern/GmailLoopbackReceiver.hpp"
#include "Intern/GmailPKCE.hpp"
#include "Intern/GmailTokens.hpp"
#include "Intern/InternHTTPTransport.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace quillabode {

/// Where the provider's OAuth services are. Tests point both at stand-ins on this computer.
struct GmailEndpoints {
    std::string authorization = "https://accounts.google.com/o/oauth2/v2/auth";
    std::string token = "https://oauth2.googleapis.com/token";
};

/// Signs the user in to the mail provider (authorization code with PKCE, loopback redirect), keeps the
/// token set in the vault and hands out a current access token. Asks for and accepts the read-only mail
/// scope only. Main thread only; make it with std::make_shared.
class GmailOAuth : public std::enable_shared_from_this<GmailOAuth> {
public:
    /// Presents the authorization URL to the user and reports when that is done.
    using OpenAuthorization = std::function<void(const std::string& url, InternFinished done)>;

    static constexpr double refreshMargin = 60;
    static constexpr double requestTimeout = 30;
    static constexpr std::size_t maxCodeLength = 4096;

    GmailOAuth(std::string clientID, std::optional<std::string> clientSecret, std::shared_ptr<GmailTokenVault> vault,
               std::shared_ptr<InternHTTPTransport> transport, std::function<Date()> now,
               GmailEndpoints endpoints = {});

    /// The vault holds a token set with the read-only scope (expiry not considered); a failing vault reads
    /// as none.
    bool connected() const;
    /// Makes any sign-in or refresh in flight drop its tokens, then empties the vault. Tells the provider
    /// nothing.
    void disconnect();
    /// One whole sign-in; on success the new token set is in the vault. `cancel` counts once the browser
    /// step is over.
    void signIn(std::shared_ptr<GmailLoopbackReceiver> receiver, OpenAuthorization openAuthorization,
                InternFinished done, std::stop_token cancel = {});
    /// Throws InternError configurationRequired or invalid("Loopback redirect").
    std::string authorizationURL(const std::string& redirect, const GmailPKCE& pkce) const;
    /// The authorization code of a callback URL; throws InternError signInRequired for any other callback.
    static std::string callbackCode(const std::string& callback, const std::string& redirect, const std::string& state);
    /// The stored access token while it stays valid for more than a minute, else a refreshed one.
    void accessToken(InternDone<std::string> done);

    bool signingIn() const { return signingIn_; }
    std::int64_t generation() const { return generation_; }

    /// The token endpoint's form: pairs in ascending name order, values with every byte but the unreserved
    /// characters percent-encoded.
    static std::string formBody(const std::map<std::string, std::string>& form);
    /// The token set of a token endpoint's answer (status 200): throws InternDecodingError when the body is
    /// not JSON, InternError signInRequired when a field rule is broken or the scope is not read-only.
    static GmailTokens tokensFromAnswer(const std::string& body, Date now, const std::optional<GmailTokens>& previous);
    /// Exactly the read-only scope (repeats allowed) and both tokens present.
    static bool validScope(const GmailTokens& tokens);

private:
    struct Attempt;
    void configured() const;
    static void validateRedirect(const std::string& redirect);
    void exchange(std::map<std::string, std::string> form, std::optional<GmailTokens> previous,
                  InternDone<GmailTokens> done);
    void continueSignIn(const std::shared_ptr<Attempt>& attempt);
    void finishSignIn(const std::shared_ptr<Attempt>& attempt, std::exception_ptr failure);

    std::string clientID_;
    std::optional<std::string> clientSecret_;
    std::shared_ptr<GmailTokenVault> vault_;
    std::shared_ptr<InternHTTPTransport> transport_;
    std::function<Date()> now_;
    GmailEndpoints endpoints_;
    bool signingIn_ = false;
    std::int64_t generation_ = 0;
};

} // namespace quillabode
