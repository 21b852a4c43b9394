/*
 * Checks the Gmail sign-in values and the mail records at their edges: JSON forms that must
 * survive a round trip, stored tokens that must be refused when damaged, and PKCE secrets that
 * must keep their length and alphabet. Round trips go through the matching writer, while
 * hand-written JSON supplies the shapes that writer would not produce. The tests share no state,
 * so they can run in any order.
 */
#include "Intern/GmailPKCE.hpp"
#include "Intern/GmailTokens.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternMailRecords.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillabode {
namespace {

TEST(InternMailRecordsTest, RoundTripAndStrictKeys) {
    const InternMailThread thread{"t1", {{"m1", "Ann <ann@example.com>", "Hello", "Body\nline"}}, true};
    EXPECT_EQ(InternMailThread::fromJson(parseJson(thread.toJson().dump()).value()), thread);
    const InternMailHit hit{"m", "t", ""};
    EXPECT_EQ(InternMailHit::fromJson(hit.toJson()), hit);
    // Pins the spelling of the written key; the same key ending in a small d is refused below.
    EXPECT_EQ(hit.toJson().count("threadID"), 1u);

    // A key the record does not know is ignored, while a missing truncated, or a 0 in place of
    // false, throws.
    EXPECT_EQ(InternMailThread::fromJson(Json::parse(R"({"id":"x","messages":[],"truncated":false,"other":1})")),
              (InternMailThread{"x", {}, false}));
    EXPECT_THROW(InternMailThread::fromJson(Json::parse(R"({"id":"x","messages":[]})")), InternDecodingError);
    EXPECT_THROW(InternMailThread::fromJson(Json::parse(R"({"id":"x","messages":[],"truncated":0})")),
                 InternDecodingError);
    EXPECT_THROW(InternMailHit::fromJson(Json::parse(R"({"id":"m","threadId":"t","snippet":""})")),
                 InternDecodingError);
}

TEST(GmailTokensTest, StoredFormCountsFromTheReferenceDate) {
    const GmailTokens tokens{"access", "refresh", Date{3600}, GmailConfiguration::scope};
    const auto json = Json::parse(tokens.encode());
    // The stored number is the one Date was built with, not shifted to the Unix epoch.
    EXPECT_EQ(json["expiresAt"], 3600);
    EXPECT_EQ(tokens.encode().find(' '), std::string::npos);
    EXPECT_EQ(GmailTokens::decode(tokens.encode()), tokens);
    EXPECT_EQ(GmailTokens::decode(R"({"accessToken":"a","refreshToken":"r","expiresAt":12.5,"scope":"s"})").expiresAt,
              Date{12.5});
}

TEST(GmailTokensTest, DamagedStoredFormIsADecodingError) {
    // In order: no JSON, JSON that is not an object, a missing scope, then a date given as text
    // and as a boolean, neither of which may be converted to a number.
    for (const char* text : {"not json", "[]", R"({"accessToken":"a","refreshToken":"r","expiresAt":1})",
                             R"({"accessToken":"a","refreshToken":"r","expiresAt":"1","scope":"s"})",
                             R"({"accessToken":"a","refreshToken":"r","expiresAt":true,"scope":"s"})"}) {
        EXPECT_THROW(GmailTokens::decode(text), InternDecodingError) << text;
    }
    // JSON has no number for infinity, so encoding must throw instead of storing text that decode
    // could not read back.
    GmailTokens endless{"a", "r", Date{1.0 / 0.0}, "s"};
    EXPECT_THROW((void)endless.encode(), JsonEncodingError);
}

TEST(GmailConfigurationTest, FixedTexts) {
    EXPECT_EQ(std::string(GmailConfiguration::clientID).size(), 64u);
    EXPECT_EQ(std::string(GmailConfiguration::clientID).rfind("REPLACE_WITH", 0), 0u);
    EXPECT_TRUE(std::string(GmailConfiguration::scope).starts_with("https://"));
    EXPECT_TRUE(std::string(GmailConfiguration::scope).ends_with("/auth/gmail.readonly"));
}

TEST(GmailPKCETest, ChallengeOfTheStandardsExample) {
    const GmailPKCE pkce("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", std::string(32, 's'));
    EXPECT_EQ(pkce.challenge(), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(GmailPKCETest, FreshSecretsAreDistinctBase64URL) {
    const GmailPKCE one;
    const GmailPKCE two;
    for (const auto& text : {one.verifier, one.state, two.verifier}) {
        // Unpadded base64url carries 6 bits in a character, so 32 bytes take 256 / 6, rounded up,
        // which is 43 characters.
        EXPECT_EQ(text.size(), 43u);
        EXPECT_EQ(text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
                  std::string::npos);
    }
    EXPECT_NE(one.verifier, one.state);
    EXPECT_NE(one.verifier, two.verifier);
    EXPECT_EQ(one.challenge().size(), 43u);
}

TEST(GmailPKCETest, GivenSecretsAreChecked) {
    struct Case {
        std::string verifier;
        std::string state;
        bool accepted;
    };
    const std::string state32(32, '*');
    // Pins both ends of the verifier's range, 43 and 128, and its alphabet: "-._~" is accepted but
    // "+", "/" and "=" are not. The state has a minimum of 32 and may hold even spaces. It is
    // counted in characters: the last case has 2 + 30 = 32 bytes but only 31 characters, so it is
    // refused.
    const Case cases[] = {
        {std::string(42, 'a'), state32, false},
        {std::string(43, 'a'), state32, true},
        {std::string(128, '~'), state32, true},
        {std::string(129, 'a'), state32, false},
        {std::string(42, 'a') + "+", state32, false},
        {std::string(42, 'a') + "/", state32, false},
        {std::string(42, 'a') + "=", state32, false},
        {"-._~" + std::string(39, '9'), state32, true},
        {std::string(43, 'a'), std::string(31, 'x'), false},
        {std::string(43, 'a'), std::string(32, ' '), true},
        // 31 characters in more than 32 bytes.
        {std::string(43, 'a'), "\xc3\xa9" + std::string(30, 'x'), false},
    };
    for (const auto& c : cases) {
        if (c.accepted) {
            EXPECT_NO_THROW(GmailPKCE(c.verifier, c.state)) << c.verifier << " / " << c.state;
        } else {
            try {
                GmailPKCE(c.verifier, c.state);
                ADD_FAILURE() << "accepted " << c.verifier << " / " << c.state;
            } catch (const InternError& error) {
                EXPECT_EQ(error, InternError::invalid("PKCE"));
            }
        }
    }
}

} // namespace
} // namespace quillabode
