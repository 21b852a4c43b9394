/*
 * Checks which font DialoguePainting::monospacedDigitFont() hands out. The desktop's own font is
 * kept when its digits share one width; otherwise the system's fixed-pitch face takes over. Either
 * way the requested pixel size and weight must come through, and hasEqualDigits() must hold for
 * the result.
 */
#include "Characters/DialoguePainting.hpp"

#include "DesktopFont.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

TEST(DialoguePainting, MonospacedDigitsAreTheDesktopsOwnFontWhereItsDigitsAreOfEqualWidth) {
    // This desktop's font has tabular digits, as most do.
    ASSERT_TRUE(DialoguePainting::hasEqualDigits(QApplication::font())) << QApplication::font().family().toStdString();
    const struct {
        int pixels;
        QFont::Weight weight;
    } cases[] = {{22, QFont::Medium}, {13, QFont::Normal}, {12, QFont::DemiBold}};
    for (const auto& c : cases) {
        const QFont font = DialoguePainting::monospacedDigitFont(c.pixels, c.weight);
        EXPECT_EQ(font.family().toStdString(), QApplication::font().family().toStdString()) << c.pixels;
        // QFont::family() gives the name asked for, QFontInfo the face really found, so both are
        // compared.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), QFontInfo(QApplication::font()).family().toStdString())
            << c.pixels;
        EXPECT_FALSE(QFontInfo(font).fixedPitch()) << c.pixels;
        EXPECT_EQ(font.pixelSize(), c.pixels);
        EXPECT_EQ(font.weight(), c.weight) << c.pixels;
        EXPECT_TRUE(DialoguePainting::hasEqualDigits(font)) << c.pixels;
    }
}

TEST(DialoguePainting, ADesktopFontWithoutTabularDigitsGivesWayToTheFixedPitchFace) {
    const auto proportional = familyWithUnequalDigits();
    if (!proportional) GTEST_SKIP() << "every installed face has digits of equal width";
    QFont desktop(*proportional);
    desktop.setPixelSize(13);
    // Must be in place before the call below, which is given a size and a weight but no font to
    // start from.
    const ApplicationFont applied(desktop);
    const QFont font = DialoguePainting::monospacedDigitFont(22, QFont::Medium);
    EXPECT_EQ(QFontInfo(font).family().toStdString(),
              QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family().toStdString())
        << proportional->toStdString();
    EXPECT_TRUE(DialoguePainting::hasEqualDigits(font));
    EXPECT_EQ(font.pixelSize(), 22);
    EXPECT_EQ(font.weight(), QFont::Medium);
}
