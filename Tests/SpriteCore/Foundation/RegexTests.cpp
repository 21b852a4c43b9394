#include "Foundation/Regex.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

using quillabode::Regex;

TEST(Regex, LookBehindAndUnicodeClasses) {
    const Regex dot(R"((?<=[a-z0-9])\s+dot\s+(?=[a-z0-9]))");
    EXPECT_EQ(dot.replaceAll("john dot smith and . dot x", "."), "john.smith and . dot x");
    // \s and \b know Unicode: a no-break space is white space.
    EXPECT_EQ(Regex(R"(\s{2,})").replaceAll("a\u00A0\u00A0b", " "), "a b");
}

TEST(Regex, ReplacementIsLiteral) { EXPECT_EQ(Regex("x").replaceAll("axb", "$0\\1"), "a$0\\1b"); }

TEST(Regex, FindAllMatchesAndContains) {
    const Regex word(R"([a-z]+)");
    EXPECT_EQ(word.findAll("ab 12 cd"), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(word.findAll("12"), std::vector<std::string>{});
    EXPECT_EQ(word.matches("abc"), true);
    EXPECT_EQ(word.matches("abc1"), false);
    EXPECT_EQ(word.contains("1a1"), true);
    EXPECT_EQ(Regex("b", true).contains("ABC"), true);
}

TEST(Regex, RunawayBacktrackingStopsWithNoResult) {
    // Nested repetition over a line that almost matches backtracks exponentially; the step limit ends it
    // the same way on every machine.
    const Regex nested(R"((a+)+b)");
    const std::string line(64, 'a');
    EXPECT_EQ(nested.contains(line), std::nullopt);
    EXPECT_EQ(nested.replaceAll(line, ""), std::nullopt);
    EXPECT_EQ(nested.findAll(line), std::nullopt);
    // Many quick matches in one long text are not a runaway.
    EXPECT_EQ(Regex("a").replaceAll(std::string(300000, 'a'), "")->size(), 0u);
}

TEST(Regex, BadPatternThrows) { EXPECT_THROW(Regex("(unclosed"), std::invalid_argument); }
