#include "Foundation/ControlOrFormat.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <unicode/uchar.h>

using namespace quillabode;

// The hook helper checks folder names with its own table so that it need not load ICU; the meter's reader and the
// watch's labels use the same table, so it must agree with ICU everywhere.
TEST(ControlOrFormat, AgreesWithTheLibraryForEveryCodePoint) {
    int disagreements = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const auto category = u_charType(c);
        const bool expected = category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
        if (UnicodeText::isControlOrFormat(static_cast<char32_t>(c)) != expected && ++disagreements <= 5)
            ADD_FAILURE() << "U+" << std::hex << c << " (Unicode " << U_UNICODE_VERSION << ")";
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(ControlOrFormat, RemovesControlsAndFormatCharactersAndKeepsOrdinaryText) {
    constexpr auto unlimited = std::numeric_limits<std::size_t>::max();
    struct Case {
        std::string text;
        std::size_t maxScalars;
        std::string shown;
    };
    const Case cases[] = {
        {"", unlimited, ""},
        {"  node server.js ", unlimited, "  node server.js "},
        // C0 controls, terminal escapes among them, and DEL.
        {"a\tb\nc\rd\x1b[31me\x7f\x01", unlimited, "abcd[31me"},
        // C1 controls: next line and the single-byte control sequence introducer.
        {"a\u0085b\u009b2Jc", unlimited, "ab2Jc"},
        // Bidirectional marks, embeddings, overrides and isolates, which could reverse what a name seems to say.
        {"\u202Egnp.exe\u202C \u2066x\u2069 \u200Ey\u200F\u061C", unlimited, "gnp.exe x y"},
        // Invisible format characters: zero-width space, byte order mark, soft hyphen, word joiner, tags.
        {"w\u200Bo\uFEFFr\u00ADd\u2060s\U000E0041", unlimited, "words"},
        // Format characters new in Unicode 15.0.
        {"a\U00013439b", unlimited, "ab"},
        // Joiners are format characters too: an emoji sequence falls apart into its people.
        {"\U0001F468\u200D\U0001F469", unlimited, "\U0001F468\U0001F469"},
        // Ordinary text of every kind stays, combining marks and non-breaking spaces with it.
        {"caf\u00e9 cafe\u0301\u00a0\u6771\u4eac \u0645\u0631\u062d\u0628\u0627 \U0001F600 \uE000", unlimited,
         "caf\u00e9 cafe\u0301\u00a0\u6771\u4eac \u0645\u0631\u062d\u0628\u0627 \U0001F600 \uE000"},
        // Bytes that are not UTF-8 show as the replacement character.
        {"a\xff"
         "b\xe2\x82",
         unlimited, "a\uFFFDb\uFFFD"},
        // The limit counts the code points kept, not those removed.
        {"a\u200Bb\u200Bcd", 3, "abc"},
        {"\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnicodeText::withoutControlOrFormat(c.text, c.maxScalars), c.shown) << c.text;
}

TEST(ControlOrFormat, EveryCodePointSeesWholeCodePointsAndRefusesBrokenUTF8) {
    std::u32string seen;
    EXPECT_TRUE(UnicodeText::everyCodePoint("a\u00e9\U0001F600", [&](char32_t c) {
        seen.push_back(c);
        return true;
    }));
    EXPECT_EQ(seen, U"a\u00e9\U0001F600");
    EXPECT_TRUE(UnicodeText::everyCodePoint("", [](char32_t) { return false; }));
    const auto notSpace = [](char32_t c) { return c != U' '; };
    EXPECT_FALSE(UnicodeText::everyCodePoint("a b", notSpace));
    // A truncated sequence, a lone continuation byte and an encoded surrogate are no code points.
    for (const char* broken : {"a\xe2\x82", "\x80", "\xed\xa0\x80"})
        EXPECT_FALSE(UnicodeText::everyCodePoint(broken, notSpace)) << broken;
}
