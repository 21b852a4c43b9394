/*
 * Checks the token vault against a keyring: storing, replacing, clearing, keeping accounts apart,
 * and the errors for tokens that cannot be encoded or a keyring that is not there. Environment
 * variables decide which tests run, and the others skip themselves before touching a vault. Tests
 * that store something clear it at the end, since the items would outlast the process.
 */
#include "Intern/InternError.hpp"
#include "Intern/InternMailRecords.hpp"
#include "Mail/GmailKeychainVault.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace quillabode;

namespace {

// Only with a keyring of the test's own (Tests/Support/with-keyring.sh): never the user's.
bool privateKeyring() { return std::getenv("QUILLABODE_PRIVATE_KEYRING") != nullptr; }

const GmailTokens tokens{"access", "refresh", Date{3600}, GmailConfiguration::scope};

TEST(GmailKeychainVault, StoresReplacesAndClears) {
    if (!privateKeyring()) GTEST_SKIP() << "needs a private keyring";
    GmailKeychainVault vault("org.quillabode.test.vault", "ann@example.com");
    GmailKeychainVault other("org.quillabode.test.vault", "bob@example.com");
    // Loading nothing gives nullopt and clearing nothing is no error, so callers need not check
    // first.
    EXPECT_EQ(vault.load(), std::nullopt);
    EXPECT_NO_THROW(vault.clear());
    vault.save(tokens);
    EXPECT_EQ(vault.load(), tokens);
    // Same service, different account: one account's tokens must not show up under another.
    EXPECT_EQ(other.load(), std::nullopt);
    GmailTokens later = tokens;
    later.accessToken = "second";
    vault.save(later);
    EXPECT_EQ(vault.load(), later);
    vault.clear();
    EXPECT_EQ(vault.load(), std::nullopt);
    EXPECT_TRUE(vault.lastFailure().empty());
}

TEST(GmailKeychainVault, DamagedItemIsADecodingError) {
    if (!privateKeyring()) GTEST_SKIP() << "needs a private keyring";
    GmailKeychainVault vault("org.quillabode.test.vault", "damaged");
    // A token set that cannot be written leaves what was stored.
    vault.save(tokens);
    GmailTokens endless = tokens;
    // 1.0 / 0.0 is infinity, which JSON cannot express. Encoding has to fail before the stored
    // item is touched, as the load below still finds the old tokens.
    endless.expiresAt = Date{1.0 / 0.0};
    EXPECT_THROW(vault.save(endless), JsonEncodingError);
    EXPECT_EQ(vault.load(), tokens);
    vault.clear();
}

TEST(GmailKeychainVaultUnavailable, SaysSoAndStoresNothing) {
    if (!std::getenv("QUILLABODE_EXPECT_NO_KEYRING")) GTEST_SKIP() << "runs with the session bus pointing nowhere";
    GmailKeychainVault vault("org.quillabode.test.vault", "nobody");
    // Each operation has to throw InternError; another exception type would escape the lambda and
    // fail the test. The kind only asks for a sign-in, so the actual reason is looked up in
    // lastFailure().
    const auto refused = [&](auto&& operation) {
        try {
            operation();
            ADD_FAILURE() << "no failure";
        } catch (const InternError& error) {
            EXPECT_EQ(error.kind(), InternError::Case::signInRequired);
        }
        EXPECT_NE(vault.lastFailure().find("not available on this system"), std::string::npos) << vault.lastFailure();
    };
    refused([&] { (void)vault.load(); });
    refused([&] { vault.save(tokens); });
    refused([&] { vault.clear(); });
}

} // namespace
