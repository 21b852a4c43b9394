/*
 * Checks that a remote document is accepted only when its Ed25519 signature matches the exact
 * payload bytes. SignedDocument::verifies answers yes or no for a raw key, while
 * RemoteConfig::verify also judges the content, returns the parsed config and reports trouble by
 * throwing. verifyError turns that exception into a value, so the tests can tell a bad signature
 * from a signed document that breaks a rule. The last test covers the JSON form in which payload
 * and signature travel.
 */
#include "Remote/ControlError.hpp"
#include "Remote/RemoteConfig.hpp"
#include "Remote/SignedDocument.hpp"

#include "TestSigner.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using quillabode::testing::TestSigner;

namespace {

// Takes two digits at a time, so "af82" becomes the two bytes AF and 82, and empty text gives an
// empty string. The bound i + 1 < size keeps substr on whole pairs, which means an odd last digit
// would be dropped. std::stoi throws on a pair without hex digits.
std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// No value means the document was accepted. Only ControlFailure is caught, so an exception of
// another type escapes and fails the calling test.
std::optional<ControlError> verifyError(const SignedDocument& document, std::string_view key) {
    try {
        (void)RemoteConfig::verify(document, key);
        return std::nullopt;
    } catch (const ControlFailure& failure) {
        return failure.error();
    }
}

// This text also satisfies the content rules, so in the tests below only the signature decides
// whether it is accepted.
const std::string signedPayload = R"({"v":1,"characters":{"clock":{"enabled":false}},"news":[],"min_app":"1.0"})";

} // namespace

TEST(SignedDocument, TheEd25519TestVectorsVerify) {
    struct Vector {
        const char* publicKey;
        const char* message;
        const char* signature;
    };
    // The first three vectors of RFC 8032, section 7.1.
    const Vector vectors[] = {
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
         "e2"
         "4655141438e7a100b"},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
         "ae"
         "eb00d291612bb0c00"},
        {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
         "28"
         "dc027beceea1ec40a"},
    };
    for (const auto& vector : vectors) {
        const SignedDocument document{fromHex(vector.message), fromHex(vector.signature)};
        const auto key = fromHex(vector.publicKey);
        EXPECT_TRUE(document.verifies(key)) << vector.publicKey;
        auto tampered = document;
        // One changed bit is enough to invalidate the signature.
        tampered.signature[0] = static_cast<char>(tampered.signature[0] ^ 1);
        EXPECT_FALSE(tampered.verifies(key)) << vector.publicKey;
        // Starting again from the intact document makes the longer payload the only difference.
        // For the first vector it turns an empty message into one of a single byte.
        tampered = document;
        tampered.payload += 'x';
        EXPECT_FALSE(tampered.verifies(key)) << vector.publicKey;
    }
}

TEST(SignedDocument, ADocumentSignedByOpenSSLVerifiesAndEveryFlippedByteFails) {
    const TestSigner signer;
    // Ed25519 uses raw public keys of 32 bytes and signatures of 64. The short and long cases in
    // the next test are cut from these sizes.
    ASSERT_EQ(signer.publicKey().size(), 32u);
    const SignedDocument document{signedPayload, signer.sign(signedPayload)};
    ASSERT_EQ(document.signature.size(), 64u);
    EXPECT_FALSE(verifyError(document, signer.publicKey()));
    // The config handed back must reflect the signed text, where clock has enabled set to false.
    EXPECT_FALSE(RemoteConfig::verify(document, signer.publicKey()).isEnabled("clock"));

    // Some flips leave readable JSON, such as the c of clock turning into b, and others break it,
    // such as a quote turning into #. Both must give invalidSignature and not invalidDocument,
    // which shows that the signature is judged before the content.
    for (std::size_t i = 0; i < document.payload.size(); ++i) {
        auto flipped = document;
        flipped.payload[i] = static_cast<char>(flipped.payload[i] ^ 0x01);
        EXPECT_EQ(verifyError(flipped, signer.publicKey()), ControlError::invalidSignature) << "payload byte " << i;
    }
    // The top bit is flipped this time. In the last byte that lifts the number in the second half
    // of the signature above the range Ed25519 allows, which has to be refused as well.
    for (std::size_t i = 0; i < document.signature.size(); ++i) {
        auto flipped = document;
        flipped.signature[i] = static_cast<char>(flipped.signature[i] ^ 0x80);
        EXPECT_EQ(verifyError(flipped, signer.publicKey()), ControlError::invalidSignature) << "signature byte " << i;
    }
}

TEST(SignedDocument, OnlyTheExactBytesWithTheRightKeyVerify) {
    const TestSigner signer;
    // A second signer supplies a key of the right length that did not make the signature.
    const TestSigner other;
    const SignedDocument document{signedPayload, signer.sign(signedPayload)};
    struct Case {
        const char* name;
        SignedDocument document;
        std::string key;
    };
    // The first two rows keep the JSON meaning and change only the bytes, so verification cannot
    // work on a parsed or reformatted copy. Keys of 0, 31 and 33 bytes and signatures of 0, 63 and
    // 65 bytes must end in the same error as a wrong signature.
    const Case cases[] = {
        {"white space added", {signedPayload + "\n", document.signature}, signer.publicKey()},
        {"key order changed",
         {R"({"characters":{"clock":{"enabled":false}},"v":1,"news":[],"min_app":"1.0"})", document.signature},
         signer.publicKey()},
        {"another key", document, other.publicKey()},
        {"empty key", document, ""},
        {"short key", document, signer.publicKey().substr(0, 31)},
        {"long key", document, signer.publicKey() + "x"},
        {"short signature", {signedPayload, document.signature.substr(0, 63)}, signer.publicKey()},
        {"long signature", {signedPayload, document.signature + "x"}, signer.publicKey()},
        {"empty signature", {signedPayload, ""}, signer.publicKey()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifyError(c.document, c.key), ControlError::invalidSignature) << c.name;

    // A well-signed document that breaks a rule fails on the rule.
    const std::string v2 = R"({"v":2,"characters":{},"news":[],"min_app":"1"})";
    // The text is signed afresh with the matching key, so the error can only come from its
    // content.
    EXPECT_EQ(verifyError({v2, signer.sign(v2)}, signer.publicKey()), ControlError::invalidDocument);
}

TEST(SignedDocument, TheJsonFormKeepsTheBytes) {
    // The explicit length 12 is needed because the text holds a zero byte, where a plain C string
    // would end. It covers the eleven written bytes and the literal's closing zero. The byte FF is
    // not valid UTF-8, so the payload could not travel as ordinary JSON text. The signature is
    // mere filler, as nothing is verified here.
    const SignedDocument document{std::string("{\"v\" :1}\n\0\xff", 12), std::string(64, '\x07')};
    const auto back = SignedDocument::fromJson(document.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, document);
    // A payload with characters outside the base64 alphabet, a missing signature member and a
    // value that is not an object each give no document instead of an exception.
    EXPECT_FALSE(SignedDocument::fromJson(Json{{"payload", "not base64!"}, {"signature", ""}}));
    EXPECT_FALSE(SignedDocument::fromJson(Json{{"payload", ""}}));
    EXPECT_FALSE(SignedDocument::fromJson(Json::array()));
}
