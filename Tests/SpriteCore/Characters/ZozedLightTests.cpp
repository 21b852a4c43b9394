#include "Characters/ZozedLight.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillabode;

TEST(ZozedLight, LampsAndBadgeOnTheArt) {
    const Rect art(10, 20, 200, 300);
    EXPECT_NEAR(ZozedLight::lensCenter(art, ZozedLight::Lamp::red).y, 20 + 300 * 0.64893, 1e-9);
    EXPECT_NEAR(ZozedLight::lensCenter(art, ZozedLight::Lamp::amber).y, 20 + 300 * 0.52888, 1e-9);
    EXPECT_NEAR(ZozedLight::lensCenter(art, ZozedLight::Lamp::green).y, 20 + 300 * 0.40883, 1e-9);
    EXPECT_NEAR(ZozedLight::lensCenter(art, ZozedLight::Lamp::green).x, 10 + 200 * 0.46757, 1e-9);
    EXPECT_NEAR(ZozedLight::lensRadius(art), 12.6, 1e-9);

    const Rect badge = ZozedLight::badgeRect(art, false);
    EXPECT_NEAR(badge.minX(), 10 + 35.8, 1e-9);
    EXPECT_NEAR(badge.minY(), 20 + 246.3, 1e-9);
    EXPECT_NEAR(badge.width(), 124.8, 1e-9);
    EXPECT_NEAR(badge.height(), 23.4, 1e-9);
    // Mirrored, it keeps its width and stands as far from the right edge as it stood from the left.
    const Rect mirrored = ZozedLight::badgeRect(art, true);
    EXPECT_NEAR(mirrored.minX(), 10 + 200 - 35.8 - 124.8, 1e-9);
    EXPECT_NEAR(mirrored.width(), badge.width(), 1e-9);
}

TEST(ZozedLight, Colours) {
    EXPECT_EQ(ZozedLight::activeColor(ZozedLight::Lamp::red), (ZozedLight::Color{1.0, 0.31, 0.27}));
    EXPECT_EQ(ZozedLight::activeColor(ZozedLight::Lamp::amber), (ZozedLight::Color{1.0, 0.76, 0.25}));
    EXPECT_EQ(ZozedLight::activeColor(ZozedLight::Lamp::green),
              (ZozedLight::Color{47.0 / 255, 198.0 / 255, 160.0 / 255}));
}

TEST(ZozedLight, StrengthOverTime) {
    const Date start{1000};
    // At rest: full.
    EXPECT_DOUBLE_EQ(ZozedLight::strength(start, std::nullopt, std::nullopt, false, start, false), 0.97);
    // The dip dims between 0.15 and 0.3 s and wins over a blink.
    EXPECT_DOUBLE_EQ(ZozedLight::strength(start + 0.2, start, start, false, start, false), 0.18);
    EXPECT_DOUBLE_EQ(ZozedLight::strength(start + 0.1, start, std::nullopt, false, start, false), 0.97);
    // Paused: the pulse starts at 0.68 and peaks half a second later at 0.82.
    EXPECT_NEAR(ZozedLight::strength(start, std::nullopt, std::nullopt, true, start, false), 0.68, 1e-9);
    EXPECT_NEAR(ZozedLight::strength(start + 0.5, std::nullopt, std::nullopt, true, start, false), 0.82, 1e-9);
    // Reduced motion: steady levels.
    EXPECT_DOUBLE_EQ(ZozedLight::strength(start + 0.2, start, std::nullopt, false, start, true), 0.97);
    EXPECT_DOUBLE_EQ(ZozedLight::strength(start + 0.5, std::nullopt, std::nullopt, true, start, true), 0.68);
}
