#include "Intern/CustomerInternBubbleGeometry.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using Shape = CustomerInternBubbleGeometry::Shape;

TEST(CustomerInternBubbleGeometry, SizesFollowTheShapeAndShrinkOnlyToTheVisibleArea) {
    struct Case {
        Shape shape;
        Rect visible;
        Size expected;
    };
    const Case cases[] = {
        {Shape::actions, Rect(0, 0, 1440, 875), {246, 160}}, {Shape::welcome, Rect(0, 0, 1440, 875), {420, 180}},
        {Shape::tall, Rect(0, 0, 1440, 875), {420, 420}},    {Shape::tall, Rect(0, 0, 1440, 300), {420, 284}},
        {Shape::tall, Rect(0, 0, 400, 300), {384, 284}},     {Shape::actions, Rect(0, 0, 262, 176), {246, 160}},
        {Shape::actions, Rect(0, 0, 261, 175), {245, 159}},  {Shape::welcome, Rect(500, 40, 3000, 2000), {420, 180}},
    };
    for (const auto& c : cases) {
        const Size size = CustomerInternBubbleGeometry::size(c.shape, c.visible);
        EXPECT_EQ(size, c.expected) << toString(c.visible);
    }
}

TEST(CustomerInternBubbleGeometry, TheVisibleAreaIsTheFirstScreenMeetingTheCharacter) {
    const Rect left(0, 0, 1440, 875);
    const Rect right(1440, 0, 1920, 1050);
    const Rect main(0, 0, 1440, 875);
    const std::vector<Rect> screens{left, right};
    EXPECT_EQ(CustomerInternBubbleGeometry::visibleArea(Rect(1600, 100, 200, 300), screens, main), right);
    // Straddling both: the first in the system's order wins.
    EXPECT_EQ(CustomerInternBubbleGeometry::visibleArea(Rect(1400, 100, 200, 300), screens, main), left);
    // Off every screen: the main one, else the character's own frame.
    const Rect away(5000, 5000, 200, 300);
    EXPECT_EQ(CustomerInternBubbleGeometry::visibleArea(away, screens, right), right);
    EXPECT_EQ(CustomerInternBubbleGeometry::visibleArea(away, screens, std::nullopt), away);
    EXPECT_EQ(CustomerInternBubbleGeometry::visibleArea(away, {}, std::nullopt), away);
}

TEST(CustomerInternBubbleGeometry, TheBubbleStandsBesideTheArtWithItsTopFortyAboveTheFace) {
    const Rect screen(0, 0, 1440, 875);
    const Rect art(16, 16, 168, 268);
    const Point face{100, 250};
    const Size size{246, 160};

    // Room on the left: the bubble goes there, pointer on its right side, aimed at the face.
    const auto middle = CustomerInternBubbleGeometry::place(Rect(1000, 100, 200, 300), art, face.y, screen, size);
    EXPECT_EQ(middle.frame, Rect(1016 - 246 - 8, 230, 246, 160));
    EXPECT_FALSE(middle.pointerOnLeft);
    EXPECT_EQ(middle.pointerY, 120);
    EXPECT_EQ(middle.frame.maxY(), 100 + face.y + 40);

    // Against the left edge it flips to the right of the art.
    const auto edge = CustomerInternBubbleGeometry::place(Rect(0, 100, 200, 300), art, face.y, screen, size);
    EXPECT_EQ(edge.frame, Rect(184 + 8, 230, 246, 160));
    EXPECT_TRUE(edge.pointerOnLeft);

    // Near the top the screen pushes the bubble down; the pointer still aims at the face.
    const auto high = CustomerInternBubbleGeometry::place(Rect(1000, 600, 200, 300), art, face.y, screen, size);
    EXPECT_EQ(high.frame.maxY(), 875 - 8);
    EXPECT_EQ(high.pointerY, 600 + face.y - high.frame.minY());
}

TEST(CustomerInternBubbleGeometry, TheBodyLeavesRoomForThePointerOnItsSide) {
    EXPECT_EQ(CustomerInternBubbleGeometry::bodyRect({246, 160}, true), Rect(17, 7, 224, 148));
    EXPECT_EQ(CustomerInternBubbleGeometry::bodyRect({246, 160}, false), Rect(4, 7, 224, 148));
}
