/*
 * Checks the parts of sending feedback that need no network. canSend decides whether a text is
 * long enough, message trims the fields, and body turns the result into JSON for the server.
 * isAccepted and serverError then read the reply.
 */
#include "Settings/FeedbackRequest.hpp"

#include "Foundation/Json.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(FeedbackRequest, AMessageNeedsTwoCharactersAfterTrimming) {
    EXPECT_FALSE(FeedbackRequest::canSend(""));
    EXPECT_FALSE(FeedbackRequest::canSend("  a"));
    // U+2003 is an em space, so trimming has to know Unicode white space and not just ASCII. What
    // remains is the single letter a.
    EXPECT_FALSE(FeedbackRequest::canSend("\n\t a \u2003"));
    EXPECT_TRUE(FeedbackRequest::canSend(" \n ok \n"));
    // One user-perceived character made of several code points is still one.
    EXPECT_FALSE(FeedbackRequest::canSend("e\u0301"));
    EXPECT_TRUE(FeedbackRequest::canSend("e\u0301e"));
}

TEST(FeedbackRequest, TheMessageTrimsTextAndEmailDifferently) {
    // A missing character becomes empty text, so the body can still hold it as a string.
    const auto message =
        FeedbackRequest::message(" \n ok \n ", std::nullopt, " \t me@example.org\n \t", "1.2.3", "Linux 6.1.0");
    EXPECT_EQ(message.text, "ok");
    EXPECT_EQ(message.character, "");
    // Only horizontal white space goes; the line break stays.
    EXPECT_EQ(message.email, "me@example.org\n");
    EXPECT_EQ(FeedbackRequest::message("hi", "Zozed", "   ", "", "").email, "");
    EXPECT_EQ(FeedbackRequest::message("hi", "Zozed", "", "", "").character, "Zozed");
}

TEST(FeedbackRequest, TheBodyHoldsExactlyTheFiveStringMembers) {
    const FeedbackMessage message{"Bugs & \"ideas\"\nsecond line", "Zozed", "", "0.4.0", "Linux 6.1.0"};
    const auto body = FeedbackRequest::body(message);
    // The line break inside the text has to appear escaped, so a raw one could only come from
    // indented output.
    EXPECT_EQ(body.find('\n'), std::string::npos) << "compact";
    const auto parsed = parseJson(body);
    ASSERT_TRUE(parsed && parsed->is_object());
    EXPECT_EQ(parsed->size(), 5u);
    EXPECT_EQ((*parsed)["text"], message.text);
    EXPECT_EQ((*parsed)["character"], "Zozed");
    EXPECT_EQ((*parsed)["email"], "");
    EXPECT_EQ((*parsed)["version"], "0.4.0");
    EXPECT_EQ((*parsed)["os"], "Linux 6.1.0");
}

TEST(FeedbackRequest, OnlyAnErrorTextInAJsonObjectIsShown) {
    EXPECT_EQ(FeedbackRequest::serverError(R"({"error":"Too long"})"), "Too long");
    // A reply in another shape gives no text, so the raw body does not reach the user as an error
    // message.
    for (const char* body :
         {"", "not json", "[\"error\"]", R"("error")", R"({"error":5})", R"({"error":null})", R"({"message":"x"})"}) {
        EXPECT_FALSE(FeedbackRequest::serverError(body)) << body;
    }
    EXPECT_TRUE(FeedbackRequest::isAccepted(200));
    // Only 200 itself counts as success; other codes of the 2xx range, such as 201 and 204, do
    // not.
    for (int status : {0, 201, 204, 302, 500})
        EXPECT_FALSE(FeedbackRequest::isAccepted(status)) << status;
}

TEST(FeedbackRequest, TheSystemIsLinuxWithItsKernelVersion) {
    EXPECT_EQ(FeedbackRequest::osDescription("6.1.0-18-amd64"), "Linux 6.1.0");
    EXPECT_EQ(FeedbackRequest::osDescription("5.15.133.1-microsoft-standard-WSL2"), "Linux 5.15.133");
    EXPECT_EQ(FeedbackRequest::osDescription("6.8"), "Linux 6.8.0");
    EXPECT_EQ(FeedbackRequest::osDescription("6.9-rc1"), "Linux 6.9.0");
    EXPECT_EQ(FeedbackRequest::osDescription("weird"), "Linux 0.0.0");
    const auto current = FeedbackRequest::currentOSDescription();
    EXPECT_TRUE(current.starts_with("Linux ")) << current;
    // 0.0.0 is the result for an unreadable release, so this shows that the running kernel's own
    // release could be read.
    EXPECT_NE(current, "Linux 0.0.0");
}
