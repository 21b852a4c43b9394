#include "Remote/AnnouncementLayout.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(NoticeBubbleLayout, GrowsWithItsTextUpToTheCap) {
    struct Case {
        double measured;
        bool update;
        double height;
        Rect label;
    };
    const Case cases[] = {
        {16, false, 78, Rect(30, 24, 228, 32)},     {16, true, 108, Rect(30, 54, 228, 32)},
        {0, false, 78, Rect(30, 24, 228, 32)},      {40.2, false, 87, Rect(30, 24, 228, 41)},
        {2000, false, 360, Rect(30, 24, 228, 314)}, {2000, true, 360, Rect(30, 24, 228, 314)},
    };
    for (const auto& c : cases) {
        const auto layout = NoticeBubbleLayout::make(c.measured, c.update);
        EXPECT_EQ(layout.height, c.height) << c.measured;
        EXPECT_EQ(layout.label, c.label) << c.measured;
        EXPECT_EQ(layout.close, Rect(266, c.height - 38, 30, 30)) << c.measured;
        EXPECT_EQ(layout.update.has_value(), c.update) << c.measured;
        if (layout.update) {
            EXPECT_EQ(*layout.update, Rect(30, 14, 148, 30));
        }
    }
}

TEST(LaunchLayout, StacksLineHeadlineAndPicture) {
    const auto oneLine = LaunchLayout::make(30, 17);
    EXPECT_EQ(oneLine.line, Rect(32, 112, 356, 20));
    EXPECT_EQ(oneLine.headline, Rect(28, 144, 364, 32));
    EXPECT_EQ(oneLine.art, Rect(0, 192, 420, 224));
    EXPECT_EQ(oneLine.height, 424);

    EXPECT_EQ(LaunchLayout::make(60, 17).headline.size.height, 62);
    EXPECT_EQ(LaunchLayout::make(59.5, 17).headline.size.height, 62);
    EXPECT_EQ(LaunchLayout::make(500, 17).headline.size.height, 120);
    EXPECT_EQ(LaunchLayout::make(30, 500).line.size.height, 100);
}

TEST(LaunchLayout, ThePictureFitsItsBoxCentred) {
    EXPECT_EQ(LaunchLayout::picture(64, 64, 420), Rect(112, 14, 196, 196));
    EXPECT_EQ(LaunchLayout::picture(424, 100, 420), Rect(104, 14, 212, 50));
    EXPECT_EQ(LaunchLayout::picture(0, 100, 420), Rect());
}

TEST(Confetti, PiecesStartAtTheTopCornersAndFade) {
    const auto start = confettiPieces(0, 420, 224);
    ASSERT_EQ(start.size(), 32u);
    EXPECT_EQ(start[0].rect, Rect(42, 212, 4, 8));
    EXPECT_EQ(start[1].rect, Rect(378, 212, 6, 4));
    EXPECT_EQ(start[0].alpha, 1);

    // Piece 0 moves right and up; piece 1 moves left.
    const auto later = confettiPieces(0.2, 420, 224);
    EXPECT_GT(later[0].rect.minX(), 42);
    EXPECT_GT(later[0].rect.minY(), 212);
    EXPECT_LT(later[1].rect.minX(), 378);
    for (const auto& piece : later) {
        EXPECT_EQ(static_cast<long>(piece.rect.minX()) % 2, 0);
        EXPECT_EQ(static_cast<long>(piece.rect.minY()) % 2, 0);
    }
    EXPECT_EQ(confettiPieces(1.75, 420, 224)[5].alpha, 0.5);
    EXPECT_EQ(confettiPieces(2.5, 420, 224)[5].alpha, 0);
    EXPECT_EQ(later[7].color, 2);
}
