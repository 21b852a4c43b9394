#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/Json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

struct SignedDocument;

/// The configuration in force, decoded from a verified signed document. Until one has been verified
/// the built-in fallback applies, which switches nothing off and asks for no update.
struct RemoteConfig {
    struct Character {
        bool enabled = true;
        std::optional<std::string> message;
        bool operator==(const Character&) const = default;
    };
    using Switch = Character;

    struct News {
        std::string id;
        std::string character;
        std::string text;
        std::string minApp;
        bool operator==(const News&) const = default;
    };

    struct Launch {
        std::string id;
        std::string character;
        std::string headline;
        std::string line;
        std::string url;
        std::string minApp;

        /// The url when it is a character page on the product web host: https, no user, port or 443,
        /// no query or fragment, and the path "/wyle/<slug>" with an optional trailing "/", where the
        /// slug holds only ASCII letters, digits, "-" and "_".
        std::optional<std::string> pageURL() const;
        bool operator==(const Launch&) const = default;
    };

    std::int64_t v = 1;
    std::map<std::string, Character> characters;
    std::vector<News> news;
    std::vector<Launch> launches;
    std::string minApp = "0.0.0";
    /// When the document was signed ("issued", optional). A document issued before the one in force is
    /// refused, so an old signed document cannot be replayed.
    std::optional<Date> issued;

    /// Decodes and checks a payload: ControlFailure(undecodable) for JSON of another shape,
    /// ControlFailure(invalidDocument) for content that breaks a rule. One bad item rejects all.
    static RemoteConfig decode(std::string_view payload);
    /// Verifies the signature over the exact payload bytes with the 32-byte raw public key, then decodes.
    static RemoteConfig verify(const SignedDocument& document, std::string_view publicKey);
    static const RemoteConfig& fallback();

    /// False only when the switches hold an entry for the id (exact match) that is not enabled.
    bool isEnabled(const std::string& id) const;
    /// For a switched-off character: its message trimmed, or "Resting while we fix something." when it
    /// has none; none for a character that may run.
    std::optional<std::string> pauseMessage(const std::string& id) const;
    /// True only when both versions parse and the application's is lower than the document's minimum.
    bool requiresUpdate(const std::string& appVersion) const;

    /// Whether this document may replace the one in force: not when it was issued earlier, or carries no
    /// issue time while the one in force does.
    bool mayReplace(const RemoteConfig& inForce) const;

    /// The document form, for tools and tests (the cache keeps the signed bytes, never this).
    Json toJson() const;

    bool operator==(const RemoteConfig&) const = default;
};

/// A date value of a signed document: a finite JSON number of seconds since 1970, or an ISO 8601
/// internet date-time text. ControlFailure(invalidDocument) for text that does not parse,
/// ControlFailure(undecodable) for another JSON type.
Date decodeControlDate(const Json& value);

} // namespace quillabode
