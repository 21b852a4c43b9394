/*
 * Feeds UTF-8 literals to the UnicodeText functions and compares counts, cuts, folded forms and
 * orderings with fixed answers. Most inputs are written as byte escapes, so that composed and
 * decomposed spellings of the same character stay distinct in the source. The functions are called
 * without any shared state, so the tests do not depend on their order.
 */
#include "Foundation/UnicodeText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillabode;

TEST(UnicodeText, CountsUserPerceivedCharacters) {
    struct Case {
        const char* text;
        size_t count;
    };
    // CR LF counts as one character, but only in that order: "a\r\nb\r" is a, CR LF, b, CR, which
    // makes 4, while "\r\r\n" is CR and CR LF, which makes 2.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},                                                                 // é composed
        {"e\xCC\x81", 1},                                                                // é decomposed
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1}, // family
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},                                         // flag
        {"\r\n", 1},
        {"a\r\nb\r", 4},
        {"\n\r", 2},
        {"\r\r\n", 2},
        {"a\r\n\xC3\xA9", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnicodeText::graphemeCount(c.text), c.count) << c.text;
    // Plain ASCII is counted without the break rules; a trailing é sends the same text through them.
    for (const std::string ascii : {"Clock", "two words", "tab\there", "\x01\x7F", "line\r\nline\n\r", " \r"})
        EXPECT_EQ(UnicodeText::graphemeCount(ascii) + 1, UnicodeText::graphemeCount(ascii + "\xC3\xA9")) << ascii;
}

TEST(UnicodeText, PrefixNeverSplitsACharacter) {
    // Three emoji held together by two zero-width joiners: 18 bytes, yet one character.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // The limit counts characters, not bytes: a, b and the whole family use up the 3.
    EXPECT_EQ(UnicodeText::prefixGraphemes("ab" + family + "c", 3), "ab" + family);
    EXPECT_EQ(UnicodeText::prefixGraphemes("e\xCC\x81x", 1), "e\xCC\x81");
    EXPECT_EQ(UnicodeText::prefixGraphemes("abc", 10), "abc");
    EXPECT_EQ(UnicodeText::prefixGraphemes("abc", 0), "");
}

TEST(UnicodeText, TrimsUnicodeWhiteSpace) {
    // An em space in front and a newline, a next-line control and a line separator behind all go;
    // the space between a and b stays.
    EXPECT_EQ(UnicodeText::trimmed("\xE2\x80\x83 a b\n\xC2\x85\xE2\x80\xA8"), "a b");
    EXPECT_EQ(UnicodeText::trimmed(" \t\r\n"), "");
    // Trimming stops at a newline from either side, so only the outer space and the no-break space
    // are removed.
    EXPECT_EQ(UnicodeText::trimmedKeepingNewlines(" \na\n\xC2\xA0"), "\na\n");
}

TEST(UnicodeText, FoldsCaseAndDiacritics) {
    EXPECT_EQ(UnicodeText::folded("S\xC3\xA3o Paulo"), "sao paulo");
    EXPECT_EQ(UnicodeText::folded("\xC3\x9Cr\xC3\xBCmqi"), "urumqi");
    // The literal is split because e is a hex digit and would otherwise be read as part of the
    // \x9F escape. The sharp s folds to two letters, so folding can change the number of
    // characters.
    EXPECT_EQ(UnicodeText::folded("Stra\xC3\x9F"
                                  "e"),
              "strasse");
    // Split for the same reason, before the a. The curly apostrophe passes through unchanged.
    EXPECT_EQ(UnicodeText::folded("Xi\xE2\x80\x99"
                                  "an"),
              "xi\xE2\x80\x99"
              "an");
    // An underscore folds to a space, so time zone identifiers match names typed with spaces; the
    // slash stays.
    EXPECT_EQ(UnicodeText::folded("America/New_York"), "america/new york");
    EXPECT_EQ(UnicodeText::folded("\xC3\x89TOILE"), UnicodeText::folded("e\xCC\x81toile"));
    // Plain ASCII folds the same with or without a non-ASCII letter beside it; nothing else changes.
    EXPECT_EQ(UnicodeText::folded("St.-Petersburg 12 (Old_Town)"), "st.-petersburg 12 (old town)");
    EXPECT_EQ(UnicodeText::folded("St.-Petersburg 12 (Old_Town) \xC3\x89"), "st.-petersburg 12 (old town) e");
    EXPECT_EQ(UnicodeText::folded("  A\tB\n"), "  a\tb\n");
}

TEST(UnicodeText, SplitsAtWhiteSpaceAndLineBreaks) {
    // A run of white space makes one cut and the ends add no empty parts. The line separator
    // inside "city" cuts as well.
    EXPECT_EQ(UnicodeText::splitAtWhitespace("  new \t york\nci\xE2\x80\xA8ty\xC2\xA0"),
              (std::vector<std::string>{"new", "york", "ci", "ty"}));
    // White space alone gives an empty list, not a list with one empty string.
    EXPECT_EQ(UnicodeText::splitAtWhitespace(" \n "), std::vector<std::string>{});
    EXPECT_EQ(UnicodeText::splitAtWhitespace("s\xC3\xA3o"), std::vector<std::string>{"s\xC3\xA3o"});
}

TEST(UnicodeText, ValidatesUTF8) {
    EXPECT_TRUE(UnicodeText::isValidUTF8("h\xC3\xA9"));
    EXPECT_FALSE(UnicodeText::isValidUTF8("\xC3"));
    EXPECT_FALSE(UnicodeText::isValidUTF8("\xED\xA0\x80")); // a surrogate
    // The explicit length keeps the NUL in the last string; built from the pointer alone, it would
    // be empty.
    for (const std::string& valid : {std::string(), std::string("\xF0\x9F\x98\x80"), std::string("\0x", 2)})
        EXPECT_TRUE(UnicodeText::isValidUTF8(valid)) << valid;
    // An overlong "/", a code point above U+10FFFF, a lone continuation byte.
    for (const std::string invalid : {"\xC0\xAF", "\xF4\x90\x80\x80", "a\x80z"})
        EXPECT_FALSE(UnicodeText::isValidUTF8(invalid)) << invalid;
    EXPECT_EQ(UnicodeText::fromUTF32(UnicodeText::toUTF32("a\xF0\x9F\x98\x80")), "a\xF0\x9F\x98\x80");
}

TEST(UnicodeText, ComparesUnderCanonicalEquivalence) {
    EXPECT_TRUE(UnicodeText::canonicallyEqual("caf\u00e9", "cafe\u0301"));
    EXPECT_FALSE(UnicodeText::canonicallyEqual("cafe", "caf\u00e9"));
    EXPECT_EQ(UnicodeText::canonicalCompare("cafe\u0301", "caf\u00e9"), 0);
    EXPECT_LT(UnicodeText::canonicalCompare("B", "a"), 0) << "scalar order, not a collation";
    // Shows that the composed form is what gets compared: U+00E9 lies above z, whereas a
    // decomposed spelling would start with e and sort before it.
    EXPECT_GT(UnicodeText::canonicalCompare("\u00e9", "z"), 0);
}

TEST(UnicodeText, SingleLinePlainDropsControlsAndDirectionChangesAndCaps) {
    struct Case {
        const char* text;
        std::size_t limit;
        const char* shown;
    };
    // Dropped characters leave no space behind. The ellipsis counts towards the limit: "abcdef" at
    // 4 becomes three letters plus the ellipsis, while "abcd" fits and stays whole. A limit of 0
    // gives empty text without an ellipsis.
    const Case cases[] = {
        {"Team sync", 20, "Team sync"},
        {"a\nb\r\tc\x7f", 20, "abc"},
        {"x\u2028y\u2029z\u0085", 20, "xyz"},
        {"\u202eevil\u202c \u2067iso\u2069 \u200fmark", 40, "evil iso mark"},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1, "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"abcdef", 4, "abc\u2026"},
        {"abcd", 4, "abcd"},
        {"e\u0301e\u0301e\u0301", 2, "e\u0301\u2026"},
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UnicodeText::singleLinePlain(c.text, c.limit), c.shown);
    }
}
