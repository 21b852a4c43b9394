/*
 * Checks a detached signature over the raw payload bytes and converts the pair to and from Base64
 * JSON. fromJson checks only the form of the members; the signature's length and validity are left
 * to verifies.
 */
#include "Remote/SignedDocument.hpp"

#include "Foundation/Base64.hpp"

#include <sodium.h>

namespace quillabode {

bool SignedDocument::verifies(std::string_view publicKey) const {
    // libsodium reads exactly these lengths from the pointers it is given.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) return false;
    // Initialised once, on the first call that gets this far. sodium_init returns 1 when the
    // library was already set up, so only a negative result is a failure.
    static const int initialised = sodium_init();
    if (initialised < 0) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                                       reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

Json SignedDocument::toJson() const {
    return Json{{"payload", Base64::encode(payload)}, {"signature", Base64::encode(signature)}};
}

std::optional<SignedDocument> SignedDocument::fromJson(const Json& value) {
    // The JSON library's value() throws on anything but an object, so a null takes its place.
    const auto payload = json_read::string(value.is_object() ? value.value("payload", Json()) : Json());
    const auto signature = json_read::string(value.is_object() ? value.value("signature", Json()) : Json());
    if (!payload || !signature) return std::nullopt;
    auto payloadBytes = Base64::decode(*payload);
    auto signatureBytes = Base64::decode(*signature);
    if (!payloadBytes || !signatureBytes) return std::nullopt;
    return SignedDocument{std::move(*payloadBytes), std::move(*signatureBytes)};
}

} // namespace quillabode
