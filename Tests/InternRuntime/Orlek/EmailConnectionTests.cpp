/*
 * Checks how granted scopes are read from an account's token file and turned into the arguments of
 * a sign-in. tokenScopes gives a set of scopes, empty when the file cannot be used, and
 * signInArguments puts the matching options after the script path and the account. The files are
 * written into temporary home folders, so the tests do not depend on the user's own tokens.
 */
#include "Orlek/Config.hpp"
#include "Orlek/EmailConnection.hpp"

#include "Support.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillabode::orlek;
using quillabode::testing::TemporaryFolder;
using quillabode::testing::writeText;

namespace {

// An empty `token` means that no file is written. `options` is what must follow the script path
// and the account.
struct SignInCase {
    const char* name;
    std::optional<std::string> token;
    std::vector<std::string> options;
};

TEST(EmailConnection, TheSignInKeepsEveryGrantedScopeAndAddsMailReading) {
    const std::string base = "https://www.googleapis.com/auth/";
    // The options have a fixed order whatever the token's order: spreadsheets comes first in the
    // file, yet --sheets follows --slides. Mail reading is added once, and not at all when modify
    // is granted, which gives --gmail. A scope counts only with its full prefix.
    const std::vector<SignInCase> cases = {
        {"calendar and drive",
         R"({"scope":")" + base + "calendar " + base + "drive\"}",
         {"--calendar", "--drive", "--gmail-read"}},
        {"modify already granted",
         R"({"scope":")" + base + "gmail.modify  " + base + "spreadsheets\"}",
         {"--gmail", "--sheets"}},
        {"read already granted", R"({"scope":")" + base + "gmail.readonly\"}", {"--gmail-read"}},
        {"every scope, in table order",
         R"({"scope":")" + base + "spreadsheets " + base + "presentations " + base + "documents " + base +
             "directory.readonly " + base + "calendar\"}",
         {"--calendar", "--directory", "--docs", "--slides", "--sheets", "--gmail-read"}},
        {"no token file", std::nullopt, {"--gmail-read"}},
        {"not JSON", std::string("scope=calendar"), {"--gmail-read"}},
        {"scope not text", std::string(R"({"scope":["x"]})"), {"--gmail-read"}},
        {"a bare key is no scope", std::string(R"({"scope":"calendar drive"})"), {"--gmail-read"}},
    };
    for (const auto& each : cases) {
        TemporaryFolder home;
        if (each.token) writeText(home.path() / ".config/brindlemoor/token-work.json", *each.token);
        std::vector<std::string> expected{(home.path() / "code/brindlemoor/auth.js").string(), "work"};
        expected.insert(expected.end(), each.options.begin(), each.options.end());
        EXPECT_EQ(signInArguments(home.path(), "work", tokenScopes(home.path(), "work")), expected) << each.name;
    }
}

TEST(EmailConnection, TokensAreReadPerAccount) {
    TemporaryFolder home;
    writeText(home.path() / ".config/brindlemoor/token-personal.json", R"({"scope":"a b"})");
    EXPECT_EQ(tokenScopes(home.path(), "personal"), (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(tokenScopes(home.path(), "work").empty());
}

TEST(EmailConnection, OnlyASmallPlainTokenFileIsRead) {
    using namespace quillabode::orlek::testing;
    TemporaryFolder home;
    const auto file = home.path() / ".config/brindlemoor/token-work.json";
    // Opening a pipe that has no writer can block, hence the guard around the read. The text would
    // give a and b, so an empty set shows that it was not used.
    for (const Planted what : {Planted::pipe, Planted::folder, Planted::oversized}) {
        plant(what, file, R"({"scope":"a b"})", quillabode::orlek::tokenFileLimit);
        EXPECT_EQ(withoutHanging(file, [&] { return tokenScopes(home.path(), "work"); }), std::set<std::string>())
            << name(what);
    }
}

} // namespace
