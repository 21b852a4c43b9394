/*
 * Tests the word matching that settles short spoken lines without asking the model: yes or no,
 * goodbyes, which calendar is meant, and the two foods that raise the model or its effort.
 * Functions that can find no match return nullopt, which is different from a "no". Most of the
 * cases guard against words that merely look like a command. A mentioned snack and the current
 * settings feed the step up.
 */
#include "Orlek/WordRules.hpp"

#include <gtest/gtest.h>

using namespace quillabode::orlek;

TEST(YesNo, NoWinsOverYes) {
    // A refusal word anywhere decides the answer, even after a yes, so a mixed line such as "ok
    // cancel that" cannot set off a change.
    for (const char* text : {"yes, stop", "no", "Don't", "nahi", "wait a sec", "ok cancel that", "undo it", "UNDO"})
        EXPECT_EQ(yesNo(text), false) << text;
}

TEST(YesNo, ShortConsentLinesAreYes) {
    for (const char* text : {"sure", "Yes!", "just do it", "yes please", "ok go ahead", "haan bhai", "yeah do it",
                             "Okay, that's correct", "confirm"})
        EXPECT_EQ(yesNo(text), true) << text;
}

TEST(YesNo, AnythingElseIsNoAnswer) {
    // Consent must be the whole line. "redo it" and "to do items" contain parts of "do it" without
    // meaning it, "ok but move it to Friday" asks for something new, and seven times "yes" is too
    // long to count.
    for (const char* text :
         {"", "maybe later", "please make it 4 pm instead", "ok but move it to Friday", "what about my to do items",
          "let me redo it", "ha ha, wrong one", "it do", "yes yes yes yes yes yes yes", "123"})
        EXPECT_EQ(yesNo(text), std::nullopt) << text;
}

TEST(IsGoodbye, Table) {
    for (const char* text : {"thanks", "ok thanks man", "that's all", "Thank you so much, Orlek!", "bye bye"})
        EXPECT_TRUE(isGoodbye(text)) << text;
    // A goodbye word is not enough: extra words such as "for the help" or nine times "bye" make it
    // an ordinary line.
    for (const char* text : {"", "ok cool", "thanks for the help", "bye bye bye bye bye bye bye bye bye", "42"})
        EXPECT_FALSE(isGoodbye(text)) << text;
}

TEST(CalendarMention, Table) {
    // Personal wins when both are named. "work" needs a fitting phrase around it, so "time to work
    // out" gives nothing, while "office" matches even at the start of "officeparty".
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"switch to personal", "personal"},
        {"my personal and work stuff", "personal"},
        {"Check GMAIL", "personal"},
        {"time to work out", std::nullopt},
        {"my workout at the office", "work"},
        {"use work calendar", "work"},
        {"show me my work", "work"},
        {"the workers", std::nullopt},
        {"the work", "work"},
        {"officeparty", "work"},
        {"what's next", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(calendarMention(text), expected) << text;
}

TEST(SnackMention, Table) {
    // Almonds win over spinach, and a name must begin a word: "almondmilk" matches, "salmond" does
    // not. In longer lines the name alone is too weak; the one with "eat" counts, the one about a
    // report does not.
    const std::pair<const char*, std::optional<Snack>> cases[] = {
        {"have some almonds", Snack::almonds},
        {"badam", Snack::almonds},
        {"palak and almonds", Snack::almonds},
        {"Spinach!", Snack::spinach},
        {"I really think the report mentions spinach", std::nullopt},
        {"I think you should eat this spinach now", Snack::spinach},
        {"almondmilk", Snack::almonds},
        {"salmond", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(snackMention(text), expected) << text;
}

TEST(PowerUp, StepsUpTheLists) {
    using Pair = std::optional<std::pair<std::string, std::string>>;
    EXPECT_EQ(powerUp(Snack::almonds, "haiku", "low"), Pair({"sonnet", "low"}));
    EXPECT_EQ(powerUp(Snack::almonds, "sonnet", "max"), Pair({"opus", "max"}));
    // Already at the top of its list, or not in the list at all: both give nullopt, so nothing
    // changes.
    EXPECT_EQ(powerUp(Snack::almonds, "opus", "low"), std::nullopt);
    EXPECT_EQ(powerUp(Snack::almonds, "gpt", "low"), std::nullopt);
    EXPECT_EQ(powerUp(Snack::spinach, "opus", "xhigh"), Pair({"opus", "max"}));
    EXPECT_EQ(powerUp(Snack::spinach, "opus", "low"), Pair({"opus", "medium"}));
    EXPECT_EQ(powerUp(Snack::spinach, "haiku", "max"), std::nullopt);
    EXPECT_EQ(powerUp(Snack::spinach, "haiku", "High"), std::nullopt);
}

TEST(PowerLabel, Badge) {
    EXPECT_EQ(powerLabel("sonnet", "xhigh"), "SONNET / X-HIGH");
    EXPECT_EQ(powerLabel("opus", "max"), "OPUS / MAX");
    EXPECT_EQ(powerLabel("haiku", "low"), "HAIKU / LOW");
}

TEST(Snack, RawValues) {
    EXPECT_EQ(toString(Snack::almonds), "almonds");
    EXPECT_EQ(snackFromString("spinach"), Snack::spinach);
    EXPECT_EQ(snackFromString("Spinach"), std::nullopt);
    // The order matters, because a step up moves to the next entry.
    EXPECT_EQ(brainModels(), (std::vector<std::string>{"haiku", "sonnet", "opus"}));
    EXPECT_EQ(brainEfforts(), (std::vector<std::string>{"low", "medium", "high", "xhigh", "max"}));
}
