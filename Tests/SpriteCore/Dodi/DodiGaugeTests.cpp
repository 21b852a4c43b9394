/*
 * Tests how the percentage left becomes what the gauge shows: a light, a tank fraction and digits,
 * plus the motion of those digits. Both types clamp to 0 to 100 and treat a missing or non-finite
 * figure as unknown, so that the light and the digits can't disagree.
 */
#include "Dodi/DodiDigitMotion.hpp"
#include "Dodi/DodiGauge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillabode;

TEST(DodiGauge, LightTankAndDigitsFollowThePercentageLeft) {
    struct Case {
        double left;
        DodiGaugeLight light;
        double tank;
        int digits;
    };
    // The limits are exact: 20 is still normal and 19.9 is amber, 5.5 is amber and 5 is red. The
    // tank keeps the fraction while the digits round down, so 19.9 gives 0.199 and 19.
    const Case cases[] = {
        {150, DodiGaugeLight::normal, 1.0, 100}, {100, DodiGaugeLight::normal, 1.0, 100},
        {20, DodiGaugeLight::normal, 0.2, 20},   {19.9, DodiGaugeLight::amber, 0.199, 19},
        {5.5, DodiGaugeLight::amber, 0.055, 5},  {5, DodiGaugeLight::red, 0.05, 5},
        {0, DodiGaugeLight::red, 0.0, 0},        {-3, DodiGaugeLight::red, 0.0, 0},
    };
    for (const auto& c : cases) {
        const DodiGauge gauge(c.left);
        EXPECT_EQ(gauge.light, c.light) << c.left;
        ASSERT_TRUE(gauge.tankFraction) << c.left;
        EXPECT_DOUBLE_EQ(*gauge.tankFraction, c.tank) << c.left;
        EXPECT_EQ(gauge.digits, c.digits) << c.left;
    }
}

TEST(DodiGauge, NoFigureIsUnknown) {
    for (auto left : {std::optional<double>{}, std::optional<double>{NAN},
                      std::optional<double>{std::numeric_limits<double>::infinity()}}) {
        const DodiGauge gauge(left);
        EXPECT_EQ(gauge, DodiGauge{});
        EXPECT_EQ(gauge.light, DodiGaugeLight::unknown);
    }
}

TEST(DodiGauge, LightRawValuesRoundTrip) {
    for (auto light : {DodiGaugeLight::unknown, DodiGaugeLight::normal, DodiGaugeLight::amber, DodiGaugeLight::red}) {
        EXPECT_EQ(dodiGaugeLightFromString(toString(light)), light);
    }
    // The text must match exactly, including its case.
    EXPECT_FALSE(dodiGaugeLightFromString("Red"));
}

TEST(DodiDigitMotion, GlyphsAreThreeRightAlignedPlaces) {
    EXPECT_EQ(DodiDigitMotion::glyphs(7.9), "  7");
    EXPECT_EQ(DodiDigitMotion::glyphs(42), " 42");
    EXPECT_EQ(DodiDigitMotion::glyphs(100), "100");
    EXPECT_EQ(DodiDigitMotion::glyphs(250), "100");
    EXPECT_EQ(DodiDigitMotion::glyphs(-1), "  0");
    EXPECT_EQ(DodiDigitMotion::glyphs(std::nullopt), "---");
    EXPECT_EQ(DodiDigitMotion::glyphs(NAN), "---");
    EXPECT_EQ(DodiDigitMotion::glyphs(-std::numeric_limits<double>::infinity()), "---");
    // The digits and the gauge always show the same number.
    for (double left = -2; left <= 102; left += 0.7) {
        // std::stoi skips the leading spaces, so the padded "  7" reads as 7.
        EXPECT_EQ(std::stoi(DodiDigitMotion::glyphs(left)), *DodiGauge(left).digits) << left;
    }
}

TEST(DodiDigitMotion, RowsRollInOverTheDuration) {
    EXPECT_EQ(DodiDigitMotion::rows(0, false), 0);
    // Half of 0.22 is half of 7 rows, 3.5, shown as 3.
    EXPECT_EQ(DodiDigitMotion::rows(0.11, false), 3);
    EXPECT_EQ(DodiDigitMotion::rows(0.22, false), 7);
    EXPECT_EQ(DodiDigitMotion::rows(5, false), 7);
    // With the flag set, the final row is shown from the start. A negative or NaN time also gives
    // the final row, so a bad clock reading can't leave the digits half rolled.
    EXPECT_EQ(DodiDigitMotion::rows(0, true), 7);
    EXPECT_EQ(DodiDigitMotion::rows(-0.1, false), 7);
    EXPECT_EQ(DodiDigitMotion::rows(NAN, false), 7);
}
