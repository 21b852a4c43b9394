#pragma once

#include <string>
#include <string_view>

namespace quillabode {

/// The one-time secrets of one sign-in attempt (RFC 7636, method S256).
struct GmailPKCE {
    std::string verifier;
    /// Sent with the authorization request and required back unchanged.
    std::string state;

    /// A fresh random verifier, then a fresh random state: 43 base64url characters each.
    GmailPKCE();
    /// Throws InternError invalid("PKCE") unless the verifier has 43 to 128 unreserved characters and the
    /// state at least 32 characters.
    GmailPKCE(std::string verifier, std::string state);

    /// base64url (no padding) of the SHA-256 of the verifier.
    std::string challenge() const;

    /// 32 random bytes as 43 base64url characters.
    static std::string randomText();
    /// base64url without padding.
    static std::string base64URL(std::string_view bytes);
};

} // namespace quillabode
