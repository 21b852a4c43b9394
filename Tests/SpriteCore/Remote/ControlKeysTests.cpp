#include "Foundation/Base64.hpp"
#include "Remote/ControlKeys.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

using namespace quillabode;

namespace {

std::string resolved(const std::string& value) {
    return ControlKeys::resolvedAPIBase({{ControlKeys::apiBaseVariable, value}});
}

} // namespace

TEST(ControlKeys, TheBuiltInOriginIsAnHttpsOriginWithoutAPath) {
    const auto origin = ControlKeys::productWebOrigin();
    EXPECT_TRUE(origin.starts_with("https://"));
    EXPECT_EQ(origin.find('/', 8), std::string::npos);
    EXPECT_EQ(ControlKeys::resolvedAPIBase({}), origin);
    EXPECT_EQ(ControlKeys::appending(origin, "api/feedback"), origin + "/api/feedback");
}

TEST(ControlKeys, HttpsOriginOverridesAreAcceptedWithTheirPort) {
    EXPECT_EQ(resolved("https://dev.quillabode.test:8443"), "https://dev.quillabode.test:8443");
    EXPECT_EQ(resolved("https://dev.quillabode.test:8443/"), "https://dev.quillabode.test:8443/");
    EXPECT_EQ(resolved("https://[::1]:8443"), "https://[::1]:8443");
    // A trailing "/" gives the same address once a path is appended.
    EXPECT_EQ(ControlKeys::appending(resolved("https://dev.quillabode.test:8443/"), "api/feedback"),
              "https://dev.quillabode.test:8443/api/feedback");
    EXPECT_EQ(ControlKeys::appending(resolved("https://dev.quillabode.test:8443"), "api/feedback"),
              "https://dev.quillabode.test:8443/api/feedback");
}

TEST(ControlKeys, OtherOverridesFallBackToTheProductOrigin) {
    const auto origin = ControlKeys::productWebOrigin();
    for (const char* value : {"http://dev.quillabode.test", "https://dev.quillabode.test/api", "https://host?x=1",
                              "https://host#top", "https://user:secret@host", "https://user@host", "https://",
                              "https://:8443", "https://host:", "https://host:84x3", "HTTPS://host", "https:host",
                              "https://ho st", "", "https://[::1", "https://[]"}) {
        EXPECT_EQ(resolved(value), origin) << value;
    }
}

TEST(ControlKeys, ApiBaseReadsTheEnvironmentOnEveryCall) {
    ::setenv(ControlKeys::apiBaseVariable, "https://localhost:9443", 1);
    EXPECT_EQ(ControlKeys::apiBase(), "https://localhost:9443");
    ::setenv(ControlKeys::apiBaseVariable, "http://localhost:9443", 1);
    EXPECT_EQ(ControlKeys::apiBase(), ControlKeys::productWebOrigin());
    ::unsetenv(ControlKeys::apiBaseVariable);
    EXPECT_EQ(ControlKeys::apiBase(), ControlKeys::productWebOrigin());
}

TEST(ControlKeys, TheConfigurationFollowsTheOverrideAndTheFeedDoesNot) {
    const auto origin = ControlKeys::productWebOrigin();
    ::unsetenv(ControlKeys::apiBaseVariable);
    EXPECT_EQ(ControlKeys::configURL(), origin + "/app/config.json");
    for (const char* value : {"https://localhost:8443", "https://localhost:8443/"}) {
        ::setenv(ControlKeys::apiBaseVariable, value, 1);
        EXPECT_EQ(ControlKeys::configURL(), "https://localhost:8443/app/config.json") << value;
        EXPECT_EQ(ControlKeys::appcastURL(), origin + "/app/appcast.xml");
    }
    ::unsetenv(ControlKeys::apiBaseVariable);
}

TEST(ControlKeys, TheBuiltInKeysAre32BytesInBase64) {
    for (const auto& text : {ControlKeys::configPublicKeyBase64(), ControlKeys::updateFeedPublicKeyBase64()}) {
        EXPECT_EQ(text.size(), 44u);
        const auto bytes = Base64::decode(text);
        ASSERT_TRUE(bytes) << text;
        EXPECT_EQ(bytes->size(), 32u);
    }
}

TEST(ControlKeys, OnlyAnAddressOutsideTheReservedInvalidNameNamesAService) {
    const std::pair<const char*, bool> cases[] = {
        {"https://quillabode.invalid", false},
        {"https://Quillabode.INVALID/", false},
        {"https://api.example.invalid.:8443/path", false},
        {"https://invalid", false},
        {"https://user@feedback.invalid", false},
        {"", false},
        {"https://", false},
        {"https://quillabode.app", true},
        {"https://invalid.example.com", true},
        {"https://localhost:8443", true},
        {"http://127.0.0.1:5000/", true},
        {"https://[::1]:8443", true},
    };
    for (const auto& [base, names] : cases)
        EXPECT_EQ(ControlKeys::namesAService(base), names) << base;
    // The built-in origin of a build that names no service is one of them.
    EXPECT_FALSE(ControlKeys::namesAService("https://quillabode.invalid"));
}
