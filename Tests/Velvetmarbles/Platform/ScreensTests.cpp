#include "Platform/QtScreens.hpp"
#include "Platform/ScreenCoordinates.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace quillabode;

TEST(QtScreens, TwoScreensWithThePrimaryAwayFromTheOrigin) {
    // In Qt's virtual desktop the secondary screen sits at the origin and the primary to its right,
    // 200 pixels lower.
    const std::vector<QtScreenGeometry> screens{
        {QRect(0, 0, 1280, 1024), QRect(0, 24, 1280, 1000), 1},
        {QRect(1280, 200, 1440, 900), QRect(1280, 200, 1440, 860), 2},
    };
    const auto described = QtScreens::describe(screens, 1);
    ASSERT_EQ(described.size(), 2u);
    // The primary comes first and has its bottom left at the desktop origin.
    EXPECT_EQ(described[0].frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(described[0].visibleFrame, Rect(0, 40, 1440, 860));
    EXPECT_EQ(described[0].backingScale, 2);
    // The secondary lies left of it; its bottom is 76 points above the primary's bottom
    // (1100 − 1024), its top 1100 points above.
    EXPECT_EQ(described[1].frame, Rect(-1280, 76, 1280, 1024));
    EXPECT_EQ(described[1].visibleFrame, Rect(-1280, 76, 1280, 1000));
    EXPECT_EQ(described[1].backingScale, 1);

    // Each screen goes back to its Qt geometry.
    for (std::size_t index : {0u, 1u})
        EXPECT_EQ(ScreenCoordinates::toQt(described[index].frame, screens[1].geometry),
                  QRectF(screens[1 - index].geometry));
}

TEST(QtScreens, DescribesScaleAndEmptyLists) {
    EXPECT_TRUE(QtScreens::describe({}, 0).empty());
    // A scale below one counts as one; an index out of range takes the first screen as primary.
    const auto described = QtScreens::describe({{QRect(0, 0, 800, 600), QRect(0, 0, 800, 600), 0.5}}, 7);
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(described[0].backingScale, 1);
    EXPECT_EQ(described[0].frame, Rect(0, 0, 800, 600));
}

TEST(QtScreens, TheRunningScreensInDesktopPoints) {
    const QtScreens screens;
    const auto all = screens.screens();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(QGuiApplication::screens().size()));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().frame.origin, (Point{0, 0}));
    EXPECT_EQ(all.front().frame.size.width, QGuiApplication::primaryScreen()->geometry().width());
    ASSERT_TRUE(screens.mainScreen().has_value());
}
