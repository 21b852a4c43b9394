#pragma once

#include "Foundation/Date.hpp"

#include <optional>
#include <string>

namespace quillabode {

/// The OAuth token set of the one connected mail account.
struct GmailTokens {
    std::string accessToken;
    std::string refreshToken;
    Date expiresAt;
    /// Granted scopes, separated by spaces.
    std::string scope;

    /// Compact JSON; throws JsonEncodingError when the time is not finite.
    std::string encode() const;
    /// Throws InternDecodingError when the text is not the JSON form of a token set.
    static GmailTokens decode(const std::string& text);
    bool operator==(const GmailTokens&) const = default;
};

/// Where the token set lives between runs. Every operation may throw.
class GmailTokenVault {
public:
    virtual ~GmailTokenVault() = default;
    /// None when nothing is stored.
    virtual std::optional<GmailTokens> load() = 0;
    virtual void save(const GmailTokens& tokens) = 0;
    virtual void clear() = 0;
};

/// The mail feature's fixed texts.
struct GmailConfiguration {
    /// A placeholder: a deployment supplies its own client identifier.
    static constexpr const char* clientID = "REPLACE_WITH_YOUR_OAUTH_CLIENT_ID.apps.googleusercontent.com____";
    /// The read-only mail scope: the only scope asked for and accepted.
    static constexpr const char* scope = "https://www.googleapis.com/auth/gmail.readonly";
    static constexpr const char* betaNote = "Gmail is in beta, limited to up to 100 users before Google verification. "
                                            "Google may show an unverified app notice.";
};

} // namespace quillabode
