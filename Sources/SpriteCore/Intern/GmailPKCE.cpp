/*
 * Creates and checks the two one-time texts of a sign-in and derives the challenge from the
 * verifier with libsodium. Random bytes and the digest both go through base64URL, and each
 * function that calls the library initialises it first.
 */
#include "Intern/GmailPKCE.hpp"

#include "Foundation/UnicodeText.hpp"
#include "Intern/InternError.hpp"

#include <sodium.h>

#include <array>

namespace quillabode {

namespace {

constexpr std::string_view unreserved = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";

void initialiseSodium() {
    // sodium_init returns 1 when it has already run, so repeated calls are fine and only a
    // negative result is a failure.
    if (sodium_init() < 0) throw InternError::transport();
}

} // namespace

std::string GmailPKCE::base64URL(std::string_view bytes) {
    initialiseSodium();
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The encoded length includes a terminating zero: 32 bytes need 44 places, cut here to 43
    // characters.
    text.resize(text.find('\0'));
    return text;
}

std::string GmailPKCE::randomText() {
    initialiseSodium();
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return base64URL(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

GmailPKCE::GmailPKCE() : verifier(randomText()), state(randomText()) {}

GmailPKCE::GmailPKCE(std::string pkceVerifier, std::string pkceState)
    : verifier(std::move(pkceVerifier)), state(std::move(pkceState)) {
    const bool verifierFits =
        verifier.size() >= 43 && verifier.size() <= 128 && verifier.find_first_not_of(unreserved) == std::string::npos;
    // Valid UTF-8 must also reach 32 graphemes, so 16 two-byte letters fill 32 bytes but fail.
    // Other bytes are judged by size alone.
    const bool stateFits =
        state.size() >= 32 && (!UnicodeText::isValidUTF8(state) || UnicodeText::graphemeCount(state) >= 32);
    if (!verifierFits || !stateFits) throw InternError::invalid("PKCE");
}

std::string GmailPKCE::challenge() const {
    initialiseSodium();
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return base64URL(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

} // namespace quillabode
