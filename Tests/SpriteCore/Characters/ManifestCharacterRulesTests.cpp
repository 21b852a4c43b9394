/*
 * Checks the small rules behind a pack character's panel: its button title and status line, the
 * size change for a gesture, and the splitting of dropped text into lines.
 */
#include "Characters/ManifestCharacterRules.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
namespace Rules = quillabode::ManifestCharacterRules;

// The first argument switches between the two kinds of character. With false the timer has no
// influence; with true the texts follow it, and the custom status and role are ignored.
TEST(ManifestCharacterRules, PrimaryTitleAndStatusFollowTheTimer) {
    FocusTimer timer;
    const Date now{1000};
    EXPECT_EQ(Rules::primaryTitle(false, timer), "Settings");
    EXPECT_EQ(Rules::status(false, timer, now, std::nullopt, "World clocks"), "World clocks");
    EXPECT_EQ(Rules::status(false, timer, now, "Playing", "Music"), "Playing");
    EXPECT_EQ(Rules::primaryTitle(true, timer), "Start focus");
    EXPECT_EQ(Rules::status(true, timer, now, "ignored", "role"), "Ready \u00B7 25:00");
    timer.start(now);
    EXPECT_EQ(Rules::primaryTitle(true, timer), "Pause");
    // Whole seconds are rounded up: 0.2 s gone still shows the full minute count.
    EXPECT_EQ(Rules::status(true, timer, now + 0.2, std::nullopt, "role"), "Running \u00B7 25:00");
    // 1500 - 61 = 1439 seconds remain, which is 23:59.
    EXPECT_EQ(Rules::status(true, timer, now + 61, std::nullopt, "role"), "Running \u00B7 23:59");
    timer.pause(now + 61);
    EXPECT_EQ(Rules::primaryTitle(true, timer), "Resume");
    timer.resume(now + 100);
    // After the resume 1439 seconds are left, so a tick 1500 seconds later is past the end and
    // completes the session.
    timer.tick(now + 100 + 1500);
    EXPECT_EQ(Rules::status(true, timer, now + 2000, std::nullopt, "role"), "Complete \u00B7 00:00");
    EXPECT_EQ(Rules::primaryTitle(true, timer), "Start rest");
}

TEST(ManifestCharacterRules, GestureSteps) {
    EXPECT_DOUBLE_EQ(Rules::scrollResize(1, false), 5);
    // 0.4 points per unit with the flag set, against 5 without it.
    EXPECT_DOUBLE_EQ(Rules::scrollResize(10, true), 4);
    EXPECT_DOUBLE_EQ(Rules::scrollResize(-2, false), -10);
    EXPECT_NEAR(Rules::pinchResize(0.1), 22, 1e-12);
}

TEST(ManifestCharacterRules, DroppedLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"one\n\ntwo", {"one", "two"}},
        {"a\r\nb\rc\vd\fe", {"a", "b", "c", "d", "e"}},
        {"x\u0085y\u2028z\u2029w", {"x", "y", "z", "w"}},
        {"\n\n", {}},
        {"caf\u00e9 \u2014 ok", {"caf\u00e9 \u2014 ok"}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Rules::droppedLines(test.text), test.lines) << test.text;
    // More lines than the limit of 20: the first 20 are kept and the rest dropped.
    std::string many;
    for (int i = 1; i <= 25; ++i)
        many += "line " + std::to_string(i) + "\n";
    const auto first = Rules::droppedLines(many);
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first.back(), "line 20");
}
