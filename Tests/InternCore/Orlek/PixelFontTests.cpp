/*
 * Checks the two steps that make text fit a small character display. One function reduces UTF-8
 * text to plain ASCII, and the other wraps that text into lines and groups them into pages. The
 * paging cases pass raw text and expect cleaned pages, so paginate does the cleaning itself. Its
 * numbers are the line width and then the lines per page.
 */
#include "Orlek/PixelFont.hpp"

#include <gtest/gtest.h>

using namespace quillabode::orlek;

TEST(PixelFont, ReplacementsAndAsciiOnly) {
    EXPECT_EQ(cleanForPixelFont("\u201CHi\u201D \u2018you\u2019 \u2014 a\u2013b \u2022 c\u00B7d wait\u2026 x\u2192y"),
              "\"Hi\" 'you' - a-b - c-d wait... x->y");
    EXPECT_EQ(cleanForPixelFont("**bold** __under__ `code`\tend"), "bold under code  end");
    // A no-break space is dropped like other unmapped characters, so "9" and "am" close up.
    EXPECT_EQ(cleanForPixelFont("Jos\u00E9 \u65E5\u672C 9\u00A0am \U0001F600!"), "Jos  9am !");
    EXPECT_EQ(cleanForPixelFont("a\r\n\x01z"), "a\r\n\x01z");
}

TEST(PixelFont, HeadingMarks) {
    // A mark needs a space after it, and one space goes with it: "##  two" keeps its second space.
    EXPECT_EQ(cleanForPixelFont("## Title\n#tag\n##  two\nnot # here\n# \n#"), "Title\n#tag\n two\nnot # here\n\n#");
}

TEST(Paginate, NothingToShowIsOneEmptyPage) {
    EXPECT_EQ(paginate("\U0001F600\U0001F389", 10, 6), std::vector<std::string>{""});
    EXPECT_EQ(paginate("\n\n  \n", 10, 6), std::vector<std::string>{""});
    EXPECT_EQ(paginate("", 10, 6), std::vector<std::string>{""});
}

TEST(Paginate, InnerBlankLinesStayOuterOnesGo) {
    for (int width : {3, 5, 40})
        EXPECT_EQ(paginate("\n\none\n\n\ntwo\n\n", width, 10), std::vector<std::string>{"one\n\n\ntwo"}) << width;
}

TEST(Paginate, LongWordsAreCutAtTheWidth) {
    // 25 letters at width 10 give lines of 10, 10 and 5.
    const std::string word = "abcdefghijklmnopqrstuvwxy";
    EXPECT_EQ(paginate(word, 10, 6), std::vector<std::string>{"abcdefghij\nklmnopqrst\nuvwxy"});
    // The remainder shares its line with the next word when it fits.
    EXPECT_EQ(paginate(word + " abcd", 10, 6), std::vector<std::string>{"abcdefghij\nklmnopqrst\nuvwxy abcd"});
    EXPECT_EQ(paginate("go " + word, 10, 6), std::vector<std::string>{"go\nabcdefghij\nklmnopqrst\nuvwxy"});
    EXPECT_EQ(paginate("abcdefghij", 10, 6), std::vector<std::string>{"abcdefghij"});
}

TEST(Paginate, WordsFillLinesExactly) {
    EXPECT_EQ(paginate("abc defghi j", 10, 6), std::vector<std::string>{"abc defghi\nj"});
    EXPECT_EQ(paginate("  lots   of    space  ", 40, 6), std::vector<std::string>{"lots of space"});
}

TEST(Paginate, PagesHoldTheGivenNumberOfLines) {
    EXPECT_EQ(paginate("1\n2\n3\n4\n5\n6\n7\n8", 10, 6), (std::vector<std::string>{"1\n2\n3\n4\n5\n6", "7\n8"}));
    EXPECT_EQ(paginate("1\n2", 10, 2), std::vector<std::string>{"1\n2"});
}

TEST(Paginate, CleansFirstAndSurvivesZeroSizes) {
    EXPECT_EQ(paginate("## caf\u00E9\tnow", 20, 6), std::vector<std::string>{"caf now"});
    // Zero sizes count as one: one character a line, one line a page.
    EXPECT_EQ(paginate("ab", 0, 0), (std::vector<std::string>{"a", "b"}));
}
