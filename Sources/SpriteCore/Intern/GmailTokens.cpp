/*
 * Turns a token set into compact JSON and back, with the expiry stored as a plain number of
 * seconds since the reference date. decode must look for the same four names that encode writes,
 * and throws on a missing or mistyped one instead of returning a partly filled set.
 */
#include "Intern/GmailTokens.hpp"

#include "Foundation/Json.hpp"
#include "Intern/InternMailRecords.hpp"

namespace quillabode {

std::string GmailTokens::encode() const {
    const Json json{{"accessToken", accessToken},
                    {"refreshToken", refreshToken},
                    {"expiresAt", expiresAt.secondsSinceReferenceDate},
                    {"scope", scope}};
    return encodeJson(json, JsonStyle::compact);
}

GmailTokens GmailTokens::decode(const std::string& text) {
    const auto json = parseJson(text);
    if (!json) throw InternDecodingError("The stored tokens are not JSON");
    if (!json->is_object()) throw InternDecodingError("The stored tokens are not an object");
    const auto string = [&](const char* key) {
        const auto found = json->find(key);
        // Only presence and type are checked: an empty string passes, and members with other names
        // are ignored.
        if (found == json->end() || !found->is_string())
            throw InternDecodingError(std::string("Missing or mistyped \"") + key + "\"");
        return found->get<std::string>();
    };
    GmailTokens tokens;
    tokens.accessToken = string("accessToken");
    tokens.refreshToken = string("refreshToken");
    const auto expires = json->find("expiresAt");
    if (expires == json->end() || !expires->is_number()) throw InternDecodingError("Missing or mistyped \"expiresAt\"");
    tokens.expiresAt = Date{expires->get<double>()};
    tokens.scope = string("scope");
    return tokens;
}

} // namespace quillabode
