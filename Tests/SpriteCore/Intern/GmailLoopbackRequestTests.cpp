/*
 * Checks how the loopback receiver judges a raw HTTP request against the redirect address it
 * expects. The request target is resolved as a URI reference against that address, and a match
 * yields the full callback URL with a 200 answer, while anything else yields no callback and a
 * 404. Reference resolution is also tested by itself, because the judgement depends on it.
 */
#include "Intern/GmailLoopbackReceiver.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillabode {
namespace {

const std::string loopbackRedirect = "http://127.0.0.1:50123/oauth/callback";

TEST(GmailLoopbackRequestTest, RedirectText) { EXPECT_EQ(GmailLoopbackRequest::redirectFor(50123), loopbackRedirect); }

TEST(GmailLoopbackRequestTest, RequestTable) {
    // A null callback marks a request that must be refused. Extra spaces between the parts are
    // accepted, but a fourth word, a missing version or a lowercase method is not. Host, port and
    // path must match after resolution: "/a/../oauth/callback" reduces to the right path, while a
    // trailing slash, port 50124 or "localhost" does not match.
    const struct {
        const char* line;
        const char* callback;
    } cases[] = {
        {"GET /oauth/callback?code=x&state=y HTTP/1.1", "http://127.0.0.1:50123/oauth/callback?code=x&state=y"},
        {"GET  /oauth/callback?code=x   HTTP/1.1 ", "http://127.0.0.1:50123/oauth/callback?code=x"},
        {"GET /oauth/callback HTTP/1.1", "http://127.0.0.1:50123/oauth/callback"},
        {"GET http://127.0.0.1:50123/oauth/callback?code=x HTTP/1.1", "http://127.0.0.1:50123/oauth/callback?code=x"},
        {"GET https://127.0.0.1:50123/oauth/callback?code=x HTTP/1.1", "https://127.0.0.1:50123/oauth/callback?code=x"},
        {"GET /a/../oauth/callback?c HTTP/1.1", "http://127.0.0.1:50123/oauth/callback?c"},
        {"GET callback?code=x HTTP/1.1", "http://127.0.0.1:50123/oauth/callback?code=x"},
        {"GET /favicon.ico HTTP/1.1", nullptr},
        {"get /oauth/callback?code=x HTTP/1.1", nullptr},
        {"POST /oauth/callback?code=x HTTP/1.1", nullptr},
        {"GET /oauth/callback/?code=x HTTP/1.1", nullptr},
        {"GET /oauth/callback?code=x HTTP/1.1 more", nullptr},
        {"GET /oauth/callback?code=x", nullptr},
        {"GET http://localhost:50123/oauth/callback HTTP/1.1", nullptr},
        {"GET http://127.0.0.1:50124/oauth/callback HTTP/1.1", nullptr},
        {"GET http://127.0.0.1/oauth/callback HTTP/1.1", nullptr},
        {"GET //127.0.0.1:50124/oauth/callback HTTP/1.1", nullptr},
        {"GET /oauth/callback?x=<> HTTP/1.1", nullptr},
    };
    for (const auto& c : cases) {
        const auto judged = GmailLoopbackRequest::judge(std::string(c.line) + "\r\nHost: x\r\n\r\n", loopbackRedirect);
        if (c.callback) {
            EXPECT_EQ(judged.callback, std::optional<std::string>(c.callback)) << c.line;
            // Content-Length must equal the byte count of the body, 29 here and 16 for the refusal
            // below, so a change of wording changes the number too.
            EXPECT_EQ(judged.answer, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 29\r\n"
                                     "Connection: close\r\n\r\nYou can return to Quillabode.");
        } else {
            EXPECT_EQ(judged.callback, std::nullopt) << c.line;
            EXPECT_EQ(judged.answer, "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 16\r\n"
                                     "Connection: close\r\n\r\nUnknown request.");
        }
    }
}

TEST(GmailLoopbackRequestTest, ReferenceResolution) {
    // Examples of RFC 3986 section 5.4.
    const std::string base = "http://a/b/c/d;p?q";
    // The base's last segment "d;p" is dropped before a relative path is added, so "g" gives
    // /b/c/g. Surplus ".." steps stop at the root: "../../../g" gives /g. An empty reference keeps
    // the query "?q", while "?y" replaces it and keeps the path.
    const std::pair<const char*, const char*> cases[] = {
        {"g", "http://a/b/c/g"},      {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},    {"/g", "http://a/g"},
        {"//g", "http://g"},          {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},  {"#s", "http://a/b/c/d;p?q#s"},
        {"", "http://a/b/c/d;p?q"},   {".", "http://a/b/c/"},
        {"..", "http://a/b/"},        {"../g", "http://a/b/g"},
        {"../../../g", "http://a/g"}, {"/./g", "http://a/g"},
        {"g/../h", "http://a/b/c/h"}, {"g;x=1/../y", "http://a/b/c/y"},
    };
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(GmailLoopbackRequest::resolve(reference, base), std::optional<std::string>(expected)) << reference;
}

} // namespace
} // namespace quillabode
