/*
 * Pins down which version strings, configuration documents and launch addresses are accepted. A
 * valid document is built as JSON and an edit changes one aspect of it before it is decoded, so a
 * refusal can be put down to that edit. Decoding tells two failures apart: undecodable for broken
 * JSON, missing keys or wrong types, and invalidDocument for values of the right type that break a
 * rule. The later tests put questions to decoded or hand-built configurations about switches,
 * versions and issue times.
 */
#include "Remote/AppVersion.hpp"
#include "Remote/ControlError.hpp"
#include "Remote/ControlKeys.hpp"
#include "Remote/RemoteConfig.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace quillabode;

namespace {

// Gives nullopt when decoding succeeds, so a table can list passes and failures in one column.
// Only ControlFailure is caught; another exception type would fail the test.
std::optional<ControlError> decodeError(const std::string& payload) {
    try {
        (void)RemoteConfig::decode(payload);
        return std::nullopt;
    } catch (const ControlFailure& failure) {
        return failure.error();
    }
}

std::string host() { return ControlKeys::productWebOrigin().substr(8); }

/// A valid document with one news item and one launch, changed by the edit.
std::string document(const std::function<void(Json&)>& edit = {}) {
    Json root = {{"v", 1},
                 {"characters", {{"zozed", {{"enabled", true}}}}},
                 {"news", Json::array({{{"id", "n1"}, {"character", "zozed"}, {"text", "Hi"}, {"min_app", "1.0"}}})},
                 {"launches", Json::array({{{"id", "l1"},
                                            {"character", "clock"},
                                            {"headline", "New"},
                                            {"line", "A clock"},
                                            {"url", "https://" + host() + "/wyle/clock"},
                                            {"min_app", "1"}}})},
                 {"min_app", "1.2"}};
    // Runs on the finished tree before it is written out, so an edit can remove a key or change
    // its type. The default is an empty function, which tests false and is skipped.
    if (edit) edit(root);
    return root.dump();
}

} // namespace

TEST(AppVersion, ParsesOneToFourDigitComponents) {
    struct Case {
        const char* text;
        std::optional<std::array<std::int64_t, 4>> parts;
    };
    // Missing components count as zero, so "1.2" gives 1, 2, 0, 0, and a leading zero is allowed.
    // The largest signed 64-bit number still parses; one more is refused rather than wrapped
    // round. Signs, spaces, suffixes and empty components are refused.
    const Case cases[] = {
        {"1.2", std::array<std::int64_t, 4>{1, 2, 0, 0}},
        {"1.2.0.0", std::array<std::int64_t, 4>{1, 2, 0, 0}},
        {"01", std::array<std::int64_t, 4>{1, 0, 0, 0}},
        {"9223372036854775807", std::array<std::int64_t, 4>{INT64_MAX, 0, 0, 0}},
        {"", std::nullopt},
        {"1..2", std::nullopt},
        {"1.", std::nullopt},
        {".1", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"v1", std::nullopt},
        {"1.0-beta", std::nullopt},
        {" 1", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"\xd9\xa1", std::nullopt}, // an Arabic-Indic digit one
    };
    for (const auto& c : cases) {
        const auto version = AppVersion::parse(c.text);
        // Stops the test on a mismatch, so that c.parts is known to hold a value when it is read
        // below.
        ASSERT_EQ(version.has_value(), c.parts.has_value()) << c.text;
        if (version) {
            EXPECT_EQ(version->parts, *c.parts) << c.text;
        }
    }
    // Components compare as numbers: 10 is above 9, although as text "2.10" would sort before
    // "2.9".
    EXPECT_GT(*AppVersion::parse("2.10"), *AppVersion::parse("2.9"));
    // Equal because both are filled up to 1, 0, 0, 0.
    EXPECT_EQ(*AppVersion::parse("1.0"), *AppVersion::parse("1"));
}

TEST(RemoteConfig, DecodesAValidDocument) {
    const auto config = RemoteConfig::decode(document());
    EXPECT_EQ(config.v, 1);
    EXPECT_TRUE(config.characters.at("zozed").enabled);
    ASSERT_EQ(config.news.size(), 1u);
    EXPECT_EQ(config.news[0].text, "Hi");
    ASSERT_EQ(config.launches.size(), 1u);
    EXPECT_EQ(config.launches[0].character, "clock");
    EXPECT_EQ(config.minApp, "1.2");
    EXPECT_FALSE(config.issued);
    // The document form decodes to the same configuration.
    EXPECT_EQ(RemoteConfig::decode(config.toJson().dump()), config);
}

// Launches and news follow different rules. Launches may be missing or null, while news must be an
// array. A launch headline or line of blank characters is refused, while a news text of one space
// passes and just the empty one fails.
TEST(RemoteConfig, EveryBrokenRuleRejectsTheWholeDocument) {
    using E = ControlError;
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        // Left empty for an edit that must still decode.
        std::optional<E> error;
    };
    // The first rows show how the errors divide: v as 2 is a number with a wrong value, so
    // invalidDocument, while "1" and true have the wrong type, so undecodable. True must not slip
    // through as 1. In the same way an unreadable issue time is invalidDocument and a Bool is
    // undecodable.
    const Case cases[] = {
        {"v 2", [](Json& j) { j["v"] = 2; }, E::invalidDocument},
        {"v as text", [](Json& j) { j["v"] = "1"; }, E::undecodable},
        {"v as Bool", [](Json& j) { j["v"] = true; }, E::undecodable},
        {"no v", [](Json& j) { j.erase("v"); }, E::undecodable},
        {"no characters", [](Json& j) { j.erase("characters"); }, E::undecodable},
        {"enabled as text", [](Json& j) { j["characters"]["zozed"]["enabled"] = "false"; }, E::undecodable},
        {"message as number", [](Json& j) { j["characters"]["zozed"]["message"] = 3; }, E::undecodable},
        {"message null", [](Json& j) { j["characters"]["zozed"]["message"] = nullptr; }, std::nullopt},
        {"unknown character",
         [](Json& j) {
             // Unknown character ids pass, as do the unknown keys in the next case, so a document
             // can gain entries without being refused.
             j["characters"]["nobody"] = {{"enabled", false}};
         },
         std::nullopt},
        {"unknown keys",
         [](Json& j) {
             j["extra"] = {1, 2};
             j["news"][0]["extra"] = true;
         },
         std::nullopt},
        {"no news", [](Json& j) { j.erase("news"); }, E::undecodable},
        {"news null", [](Json& j) { j["news"] = nullptr; }, E::undecodable},
        {"no launches", [](Json& j) { j.erase("launches"); }, std::nullopt},
        {"launches null", [](Json& j) { j["launches"] = nullptr; }, std::nullopt},
        {"launches object", [](Json& j) { j["launches"] = Json::object(); }, E::undecodable},
        {"min_app 1.2", [](Json& j) { j["min_app"] = "1.2"; }, std::nullopt},
        {"min_app five parts", [](Json& j) { j["min_app"] = "1.2.3.4.5"; }, E::invalidDocument},
        {"min_app empty", [](Json& j) { j["min_app"] = ""; }, E::invalidDocument},
        {"min_app two dots", [](Json& j) { j["min_app"] = "1..2"; }, E::invalidDocument},
        {"min_app minus", [](Json& j) { j["min_app"] = "-1"; }, E::invalidDocument},
        {"min_app number", [](Json& j) { j["min_app"] = 1; }, E::undecodable},
        {"duplicate news ids", [](Json& j) { j["news"].push_back(j["news"][0]); }, E::invalidDocument},
        {"news text one space", [](Json& j) { j["news"][0]["text"] = " "; }, std::nullopt},
        {"news text empty", [](Json& j) { j["news"][0]["text"] = ""; }, E::invalidDocument},
        {"news id empty", [](Json& j) { j["news"][0]["id"] = ""; }, E::invalidDocument},
        {"news bad min_app", [](Json& j) { j["news"][0]["min_app"] = "x"; }, E::invalidDocument},
        {"news without text", [](Json& j) { j["news"][0].erase("text"); }, E::undecodable},
        {"duplicate launch ids", [](Json& j) { j["launches"].push_back(j["launches"][0]); }, E::invalidDocument},
        {"launch headline one space", [](Json& j) { j["launches"][0]["headline"] = " "; }, E::invalidDocument},
        {"launch line newline", [](Json& j) { j["launches"][0]["line"] = "\n"; }, E::invalidDocument},
        {"launch bad url", [](Json& j) { j["launches"][0]["url"] = "http://x/wyle/a"; }, E::invalidDocument},
        {"launch bad min_app", [](Json& j) { j["launches"][0]["min_app"] = "1.0-beta"; }, E::invalidDocument},
        {"issued number", [](Json& j) { j["issued"] = 1700000000.5; }, std::nullopt},
        {"issued fraction", [](Json& j) { j["issued"] = "2026-12-15T02:00:00.250Z"; }, std::nullopt},
        {"issued offset", [](Json& j) { j["issued"] = "2026-12-15T07:30:00+05:30"; }, std::nullopt},
        {"issued garbage", [](Json& j) { j["issued"] = "yesterday"; }, E::invalidDocument},
        {"issued Bool", [](Json& j) { j["issued"] = true; }, E::undecodable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeError(document(c.edit)), c.error) << c.name;
    // The first is sound JSON with an array at the top, the second is cut off and the third is
    // empty. All three must end in the same error, with no parser exception getting through.
    EXPECT_EQ(decodeError("[]"), ControlError::undecodable);
    EXPECT_EQ(decodeError("{\"v\":1,"), ControlError::undecodable);
    EXPECT_EQ(decodeError(""), ControlError::undecodable);
}

TEST(RemoteConfig, IssueTimesReadAsTheSameInstant) {
    const auto number = RemoteConfig::decode(document([](Json& j) { j["issued"] = 1765764000; }));
    // 07:30 at an offset of +05:30 is 02:00 UTC, which is 1765764000 seconds after the Unix epoch.
    const auto text = RemoteConfig::decode(document([](Json& j) { j["issued"] = "2025-12-15T07:30:00+05:30"; }));
    // Both must be present before they are dereferenced below.
    ASSERT_TRUE(number.issued && text.issued);
    EXPECT_EQ(*number.issued, *text.issued);
}

TEST(RemoteConfig, LaunchPagesMustBeCharacterPagesOnTheProductHost) {
    const std::string base = "https://" + host();
    struct Case {
        std::string url;
        bool passes;
    };
    // A page is https, the exact host and one slug after /wyle/, with an optional closing slash.
    // Port 443 may be written out, but no other port, user, query or fragment is allowed, and a
    // bare "?" already counts as a query. The scheme and path are matched as written, so "HTTPS"
    // and "%2D" fail even though they mean the same to a browser. The host with ".example" added
    // shows that the whole host is compared, not just its beginning.
    const Case cases[] = {
        {base + "/wyle/new-friend/", true},
        {base + "/wyle/new_friend", true},
        {base + ":443/wyle/new-friend", true},
        {base + ":8443/wyle/new-friend", false},
        {base + "/wyle/new-friend?x=1", false},
        {base + "/wyle/new-friend?", false},
        {base + "/wyle/new-friend#top", false},
        {base + "/wyle/new-friend/more", false},
        {base + "/wyle/", false},
        {base + "/wyle//new-friend", false},
        {base + "/Wyle/new-friend", false},
        {base + "/wyle/new%2Dfriend", false}, // the decoded slug passes but the raw path differs
        {base + "/wyle/caf%C3%A9", false},
        {base + "/wyle/new friend", false},
        {"http://" + host() + "/wyle/new-friend", false},
        {"HTTPS://" + host() + "/wyle/new-friend", false},
        {"https://someone@" + host() + "/wyle/new-friend", false},
        {"https://user:pw@" + host() + "/wyle/new-friend", false},
        {"https://elsewhere.example/wyle/new-friend", false},
        {"https://" + host() + ".example/wyle/new-friend", false},
        {"/wyle/new-friend", false},
        {"", false},
    };
    for (const auto& c : cases) {
        RemoteConfig::Launch launch;
        // Only the address is set, as pageURL needs no other field.
        launch.url = c.url;
        EXPECT_EQ(launch.pageURL().has_value(), c.passes) << c.url;
        if (c.passes) {
            // The address comes back as written, with its port or closing slash still in place.
            EXPECT_EQ(*launch.pageURL(), c.url);
        }
    }
}

TEST(RemoteConfig, QueriesAnswerForSwitchesAndVersions) {
    auto config = RemoteConfig::decode(document([](Json& j) {
        j["min_app"] = "1.0.0.1";
        j["characters"]["clock"] = {{"enabled", false}, {"message", "   "}};
        j["characters"]["cat"] = {{"enabled", false}, {"message", "  Napping.\n"}};
    }));
    EXPECT_TRUE(config.isEnabled("zozed"));
    EXPECT_TRUE(config.isEnabled("unlisted"));
    EXPECT_TRUE(config.isEnabled("Clock")); // ids compare exactly
    EXPECT_FALSE(config.isEnabled("clock"));
    // Three blanks trim to nothing, so the default sentence takes their place.
    EXPECT_EQ(config.pauseMessage("clock"), "Resting while we fix something.");
    EXPECT_EQ(config.pauseMessage("cat"), "Napping.");
    EXPECT_EQ(config.pauseMessage("zozed"), std::nullopt);
    // An unlisted character counts as enabled, so it has no message.
    EXPECT_EQ(config.pauseMessage("unlisted"), std::nullopt);

    EXPECT_TRUE(config.requiresUpdate("1.0"));
    EXPECT_FALSE(config.requiresUpdate("1.0.0.1"));
    EXPECT_FALSE(config.requiresUpdate("1.0.1"));
    // A version that cannot be parsed does not ask for an update.
    EXPECT_FALSE(config.requiresUpdate("not a version"));

    const auto& fallback = RemoteConfig::fallback();
    EXPECT_TRUE(fallback.isEnabled("zozed"));
    EXPECT_TRUE(fallback.news.empty() && fallback.launches.empty());
    // The fallback's minimum is 0.0.0, which even "0" meets.
    EXPECT_FALSE(fallback.requiresUpdate("0"));
    EXPECT_EQ(fallback, RemoteConfig::decode(R"({"v":1,"characters":{},"news":[],"min_app":"0.0.0"})"));
}

TEST(RemoteConfig, AnOlderDocumentMayNotReplaceANewerOne) {
    const auto at = [](std::optional<double> seconds) {
        RemoteConfig config;
        // Left unset when no time is given, which is how a document without an issue time decodes.
        if (seconds) config.issued = Date::fromUnix(*seconds);
        return config;
    };
    struct Case {
        std::optional<double> fetched, inForce;
        bool mayReplace;
    };
    // An equal time may replace, so the same document can be fetched again. With no time in force
    // anything passes, but once there is one, a document without a time is refused, or leaving it
    // out would get round the order.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true},
        {100, std::nullopt, true},
        {200, 100, true},
        {100, 100, true},
        {50, 100, false},
        {std::nullopt, 100, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(c.fetched).mayReplace(at(c.inForce)), c.mayReplace)
            << c.fetched.value_or(-1) << " over " << c.inForce.value_or(-1);
}
