/*
 * Checks how a Gmail message part is decoded from JSON, how its body text is chosen and how HTML
 * is reduced to plain text. The JSON tests build small parts by hand, mostly with bodies encoded
 * as base64url, and compare plain text, HTML text and headers with literals. The cleaning is
 * checked in three ways: a table of literals, random markup compared with a model built from
 * regular expressions, and very long inputs whose result is known.
 */
#include "Foundation/Base64.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/GmailMessagePart.hpp"
#include "Intern/InternMailRecords.hpp"

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <random>
#include <string>

namespace quillabode {
namespace {

// Turns standard base64 into the URL alphabet and drops the padding: "hi?>" encodes to aGk/Pg==
// and leaves here as aGk_Pg.
std::string base64URL(const std::string& bytes) {
    std::string text = Base64::encode(bytes);
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

Json part(const std::string& type, const std::string& body) {
    return Json{{"mimeType", type}, {"body", {{"data", base64URL(body)}}}};
}

// The cleaning as a backtracking engine does it, for comparison on small inputs.
std::string cleanedByRegex(const std::string& html) {
    // ICU calls do nothing once status holds a failure, so the single check after the loop covers
    // each step.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(html);
    // Order matters: script and style must go with their content while their tags still exist, and
    // line-ending tags must become newlines before the last step drops every remaining tag.
    const char* steps[][2] = {
        {"(?is)<(script|style)\\b[^>]*>.*?</\\1\\s*>", ""},
        {"(?i)<(?:br|/p|/div|/li)\\b[^>]*>", "\n"},
        {"(?s)<[^>]*>", ""},
    };
    for (const auto& [pattern, replacement] : steps) {
        icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8(pattern), 0, status);
        matcher.reset(text);
        text = matcher.replaceAll(icu::UnicodeString::fromUTF8(replacement), status);
    }
    EXPECT_TRUE(U_SUCCESS(status));
    std::string out;
    text.toUTF8String(out);
    // &amp; comes last so that an escaped entity is decoded once: &amp;lt; becomes &lt; and stays
    // so, because no later pass looks for &lt;.
    const char* entities[][2] = {{"&nbsp;", " "},  {"&lt;", "<"},  {"&gt;", ">"},
                                 {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, replacement] : entities) {
        std::string next;
        std::size_t i = 0;
        for (auto at = out.find(entity); at != std::string::npos; at = out.find(entity, i)) {
            next += out.substr(i, at - i) + replacement;
            i = at + std::string(entity).size();
        }
        out = next + out.substr(i);
    }
    return UnicodeText::trimmed(out);
}

TEST(GmailMessagePartTest, BodyDecoding) {
    EXPECT_EQ(GmailMessagePart::decodeBody(base64URL("hi?>")).value, "hi?>");
    // Missing padding is fine: aGk is the two bytes "hi".
    EXPECT_TRUE(GmailMessagePart::decodeBody("aGk").text);
    // A line break, a padding sign inside the text and a lone character, which carries just six
    // bits, each make the input invalid.
    EXPECT_FALSE(GmailMessagePart::decodeBody("aG\nk").base64);
    EXPECT_FALSE(GmailMessagePart::decodeBody("aGk=x").base64);
    EXPECT_FALSE(GmailMessagePart::decodeBody("a").base64);
    // The byte 0xE9 on its own is not UTF-8, so the base64 step succeeds while the text step
    // fails, and the result reports the two apart.
    const auto latin = GmailMessagePart::decodeBody(base64URL("caf\xe9"));
    EXPECT_TRUE(latin.base64);
    EXPECT_FALSE(latin.text);
}

TEST(GmailMessagePartTest, PlainPreferredAndHTMLCleaned) {
    // The plain part keeps its trailing spaces; only the HTML side is cleaned.
    const Json alternative{{"mimeType", "multipart/alternative"},
                           {"parts", {part("text/plain", "Plain  "), part("text/html", "<b>Rich</b>")}}};
    const auto message = GmailMessagePart::fromJson(alternative);
    EXPECT_EQ(message.plainText(), "Plain  ");
    EXPECT_EQ(message.htmlText(), "Rich");

    // Plain parts are joined with a newline, and the PDF between them adds nothing, not even an
    // empty line.
    const Json mixed{
        {"mimeType", "multipart/mixed"},
        {"parts", {part("text/plain", "one"), part("application/pdf", "%PDF"), part("text/plain", "two")}}};
    EXPECT_EQ(GmailMessagePart::fromJson(mixed).plainText(), "one\ntwo");

    // Undecodable plain text yields a placeholder, while the same bytes as HTML yield an empty
    // string.
    const Json latin{{"mimeType", "multipart/alternative"},
                     {"parts", {part("text/plain", "caf\xe9"), part("text/html", "caf\xe9")}}};
    EXPECT_EQ(GmailMessagePart::fromJson(latin).plainText(), "[Text encoding unavailable]");
    EXPECT_EQ(GmailMessagePart::fromJson(latin).htmlText(), "");

    // Data that is not base64url falls through to the children.
    const Json broken{{"mimeType", "text/plain"}, {"body", {{"data", "a b"}}}, {"parts", {part("text/plain", "kid")}}};
    EXPECT_EQ(GmailMessagePart::fromJson(broken).plainText(), "kid");
}

TEST(GmailMessagePartTest, HeadersAreTheFirstOwnMatchInAnyCase) {
    // Subject sits on a child part, and the lookup does not descend into children.
    const Json json{{"headers", {{{"name", "FROM"}, {"value", "Ann"}}, {{"name", "from"}, {"value", "Bob"}}}},
                    {"parts", {{{"headers", {{{"name", "Subject"}, {"value", "Inner"}}}}}}}};
    const auto message = GmailMessagePart::fromJson(json);
    EXPECT_EQ(message.header("From"), "Ann");
    EXPECT_EQ(message.header("Subject"), "");
    EXPECT_EQ(GmailMessagePart::fromJson(Json::object()).header("From"), "");
}

TEST(GmailMessagePartTest, WireShapeIsStrict) {
    // A wrong type or a header with no value throws, but a null mimeType and a body without data
    // are accepted.
    EXPECT_THROW(GmailMessagePart::fromJson(Json{{"mimeType", 3}}), InternDecodingError);
    EXPECT_THROW(GmailMessagePart::fromJson(Json{{"headers", {{{"name", "x"}}}}}), InternDecodingError);
    EXPECT_THROW(GmailMessagePart::fromJson(Json{{"body", {{"data", 1}}}}), InternDecodingError);
    EXPECT_NO_THROW(GmailMessagePart::fromJson(Json{{"mimeType", nullptr}, {"body", {{"size", 0}}}}));
    Json deep = Json::object();
    // Each pass wraps the part once more, which leaves maxDepth + 1 levels of children below the
    // root.
    for (int i = 0; i < GmailMessagePart::maxDepth + 1; ++i)
        deep = Json{{"parts", {deep}}};
    EXPECT_THROW(GmailMessagePart::fromJson(deep), InternDecodingError);
}

TEST(GmailMessagePartTest, CleaningExamples) {
    // An unclosed script loses just its tag, so its content stays. Tag names must match whole:
    // <scripts> is not script and </pre> is not </p>, so neither drops content or adds a newline.
    // A < with no > after it is ordinary text.
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<p>Hi</p><SCRIPT type=x>\nalert(1)\n</script >there", "Hi\nthere"},
        {"a<BR>b<br/>c<Br class=x>d", "a\nb\nc\nd"},
        {"&amp;lt;b&amp;gt;", "&lt;b&gt;"},
        {"x&nbsp;&lt;y&gt;&quot;&#39;", "x <y>\"'"},
        {"  <div>one</div><li>two</li>  ", "one\ntwo"},
        {"1 < 2 and more", "1 < 2 and more"},
        {"<style>a{}</style>kept<script>no end", "keptno end"},
        {"<scripts>x</scripts>", "x"},
        {"</pre>x", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmailMessagePart::cleanedHTML(c.html), c.text) << c.html;
}

TEST(GmailMessagePartTest, CleaningAgreesWithTheRegularExpressions) {
    const std::string pieces[] = {"<",  ">", "/",  "script", "SCRIPT", "style", "br", "p",  "div",
                                  "li", " ", "\n", "x",      "&amp;",  "&lt;",  "=",  "\t", "é"};
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string html;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i)
            html += pieces[random() % std::size(pieces)];
        ASSERT_EQ(GmailMessagePart::cleanedHTML(html), cleanedByRegex(html)) << html;
    }
}

TEST(GmailMessagePartTest, HostileMarkupIsCleanedWhole) {
    // Each of these takes a backtracking engine time that grows with the square of the length.
    std::string opens;
    for (int i = 0; i < 100000; ++i)
        opens += "<script>";
    // No closing tag exists, so each opener is dropped as an ordinary tag.
    EXPECT_EQ(GmailMessagePart::cleanedHTML(opens), "");
    std::string unclosed;
    for (int i = 0; i < 100000; ++i)
        unclosed += "<a x";
    // No > ever arrives, so no tag is complete and the input must come back unchanged.
    EXPECT_EQ(GmailMessagePart::cleanedHTML(unclosed), unclosed);
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<div><style>";
    nested += "text";
    EXPECT_EQ(GmailMessagePart::cleanedHTML(nested), "text");
}

} // namespace
} // namespace quillabode
