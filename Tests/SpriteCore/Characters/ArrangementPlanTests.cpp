/*
 * Checks how an arrangement is chosen from two flags and a stored state, and how a character
 * travels between its two frames.
 */
#include "Characters/ArrangementPlan.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using Mode = ArrangementPlan::Mode;

TEST(ArrangementPlan, ModeFromTheFlagsAndTheStoredCompactHeight) {
    struct Case {
        bool enable, disable, stored;
        Mode expected;
    };
    // The table covers all eight inputs: the first result equals disable, the second is enable, or
    // stored when disable is off.
    for (const Case& c : {
             Case{false, false, true, {false, true}},
             Case{false, false, false, {false, false}},
             Case{false, true, true, {true, false}},
             Case{false, true, false, {true, false}},
             Case{true, false, true, {false, true}},
             Case{true, false, false, {false, true}},
             Case{true, true, true, {true, true}},
             Case{true, true, false, {true, true}},
         })
        EXPECT_EQ(Mode::choose(c.enable, c.disable, c.stored), c.expected) << c.enable << c.disable << c.stored;
}

TEST(ArrangementPlan, CharactersMoveLinearlyWithTheEasedProgress) {
    const ArrangementPlan::Character character{"zozed", 320, 180, Rect(100, 200, 288, 416), Rect(1140, 12, 176, 248)};
    EXPECT_EQ(character.height(0), 320);
    EXPECT_EQ(character.origin(0), (Point{100, 200}));
    // Progress arrives already eased, so height and origin are plain midpoints here: (320 + 180) /
    // 2 = 250 and (200 + 12) / 2 = 106.
    EXPECT_EQ(character.height(0.5), 250);
    EXPECT_EQ(character.origin(0.5), (Point{620, 106}));
    EXPECT_EQ(character.height(1), 180);
    EXPECT_EQ(character.origin(1), (Point{1140, 12}));
}
