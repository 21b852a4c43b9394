/*
 * Checks the corner points of the stepped dialogue rectangle, and that the zozed palette agrees
 * with the dialogue style's colours.
 */
#include "Characters/DialoguePalette.hpp"
#include "Characters/ZozedDialogueStyle.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(ZozedDialogueStyle, SteppedRectNotchesEveryCornerInPathOrder) {
    // The rectangle spans x 10 to 110 and y 20 to 70. Each corner loses a 3 × 3 square and so
    // contributes three points, twelve in all, ending at the inner corner (13, 23) beside the
    // start.
    const auto corners = ZozedDialogueStyle::steppedRect(Rect(10, 20, 100, 50), 3);
    const std::array<Point, 12> expected{Point{13, 20},  Point{107, 20}, Point{107, 23}, Point{110, 23},
                                         Point{110, 67}, Point{107, 67}, Point{107, 70}, Point{13, 70},
                                         Point{13, 67},  Point{10, 67},  Point{10, 23},  Point{13, 23}};
    EXPECT_EQ(corners, expected);
}

TEST(DialoguePalette, TheFocusLightsPaletteIsTheDialogueStyle) {
    EXPECT_EQ(DialoguePalette::zozed.ink, ZozedDialogueStyle::ink);
    EXPECT_EQ(DialoguePalette::zozed.paper, ZozedDialogueStyle::paper);
    EXPECT_EQ(DialoguePalette::zozed.accent, ZozedDialogueStyle::teal);
    EXPECT_EQ(DialoguePalette::zozed.hover, ZozedDialogueStyle::hover);
    EXPECT_EQ(DialoguePalette::zozed.pressed, ZozedDialogueStyle::pressed);
    EXPECT_EQ(DialoguePalette::vida.paper, (Color{0.995, 0.994, 0.99}));
    EXPECT_EQ(DialoguePalette::intern.accent, (Color{0.42, 0.66, 0.75}));
}
