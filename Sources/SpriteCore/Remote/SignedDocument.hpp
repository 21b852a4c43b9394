#pragma once

#include "Foundation/Json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// A configuration payload exactly as the web service sent it, with its detached Ed25519 signature.
/// The payload is never re-serialised: the signature covers these bytes.
struct SignedDocument {
    std::string payload;
    std::string signature;

    /// Whether the signature verifies over the payload with the 32-byte raw public key. A key that is not
    /// 32 bytes or a signature that is not 64 bytes never verifies.
    bool verifies(std::string_view publicKey) const;

    /// {"payload": Base64, "signature": Base64}.
    Json toJson() const;
    /// None unless both members are strict standard Base64 texts.
    static std::optional<SignedDocument> fromJson(const Json& value);

    bool operator==(const SignedDocument&) const = default;
};

} // namespace quillabode
