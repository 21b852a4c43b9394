/*
 * Tests the intern's action and flat buttons through the pixels they paint and the input they
 * receive. Each button is drawn onto a transparent image, so the tests can read the opacity of its
 * background as well as its colour. Colour and alpha are checked separately, because the colour
 * comparison allows for rounding and leaves alpha out.
 */
#include "Characters/DialoguePainting.hpp"
#include "Intern/InternActionButton.hpp"
#include "Intern/InternFlatButton.hpp"

#include <QHBoxLayout>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace quillabode;

namespace {

/// The button drawn alone on a transparent canvas.
QImage drawn(QWidget& widget) {
    // A new QImage holds uninitialised memory, so the fill has to come before the render or the
    // alpha read later would be chance.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone drops the default DrawWindowBackground, which would put the
    // window's own background under a translucent button.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

/// Equal but for the rounding of 8-bit and premultiplied pixels.
bool closeTo(const QColor& a, const QColor& b) {
    // At alpha 51 a premultiplied channel moves in steps of 255 / 51 = 5, so rounding alone can
    // shift it by 2 or 3.
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

TEST(InternActionButton, DrawsInTheInternColoursWithoutASymbolAndClicksOnReturn) {
    int talks = 0;
    InternActionButton talk("Talk", true, [&] { ++talks; });
    EXPECT_EQ(talk.symbol(), DialogueButton::Symbol::none);
    EXPECT_EQ(talk.dialoguePalette(), DialoguePalette::intern);
    EXPECT_EQ(talk.treatment(), DialogueButton::Treatment::primary);
    EXPECT_EQ(talk.height(), 30);
    InternActionButton type("Type", false, [] {});
    EXPECT_EQ(type.treatment(), DialogueButton::Treatment::quiet);

    // The primary face is ink and the title paper: no symbol pixels left of the title.
    talk.resize(160, 30);
    const QImage image = drawn(talk);
    EXPECT_TRUE(closeTo(image.pixelColor(20, 15), DialoguePainting::color(DialoguePalette::intern.ink)));

    // A widget has focus only in the active window, so showing, activating and waiting come before
    // setFocus.
    talk.show();
    talk.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&talk));
    talk.setFocus();
    ASSERT_TRUE(talk.hasFocus());
    QTest::keyClick(&talk, Qt::Key_Return);
    // The keypad's Enter has a key code of its own, so it is pressed separately; with Return that
    // makes 2.
    QTest::keyClick(&talk, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(talks, 2);
    talk.setEnabled(false);
    QTest::keyClick(&talk, Qt::Key_Return);
    EXPECT_EQ(talks, 2);
}

TEST(InternActionButton, AClickRunsTheLatestAction) {
    std::vector<std::string> ran;
    InternActionButton button("Type", false, [&] { ran.push_back("first"); });
    button.resize(120, 30);
    QTest::mouseClick(&button, Qt::LeftButton);
    // If setAction added an action instead of replacing it, the second click would leave three
    // entries: first, first, second.
    button.setAction([&] { ran.push_back("second"); });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

TEST(InternFlatButton, PressingChangesOnlyTheBackgroundOpacity) {
    struct Case {
        const char* name;
        std::unique_ptr<InternFlatButton> button;
        Color background;
        int restingAlpha;
        int pressedAlpha;
    };
    // Alphas are shares of 255: 204 is 80%, 51 is 20% and 115 is 45% rounded up from 114.75.
    // Pressing thus fades the first button and strengthens the second.
    Case cases[] = {
        {"YES", std::make_unique<InternPrimaryButton>("YES"), DialoguePalette::intern.ink, 255, 204},
        {"Cancel", std::make_unique<InternSecondaryButton>("Cancel"), DialoguePalette::intern.accent, 51, 115},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.button->resize(120, 30);
        const QColor expected = DialoguePainting::color(c.background);
        // A corner holds only the background.
        const QColor resting = drawn(*c.button).pixelColor(2, 2);
        EXPECT_EQ(resting.alpha(), c.restingAlpha);
        EXPECT_TRUE(closeTo(resting, expected));
        const QImage before = drawn(*c.button);
        // setDown gives the pressed look without emitting clicked; the resting image had to be
        // taken before it.
        c.button->setDown(true);
        const QImage pressed = drawn(*c.button);
        EXPECT_EQ(pressed.pixelColor(2, 2).alpha(), c.pressedAlpha);
        EXPECT_TRUE(closeTo(pressed.pixelColor(2, 2), expected));
        // The label stays: about as many pixels differ from the background as before.
        const auto labelPixels = [](const QImage& image) {
            // Each image is compared with its own corner pixel, so the changed background opacity
            // does not count as label.
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != image.pixel(2, 2)) ++count;
            return count;
        };
        // Blended label edges may shift a little: 200 label pixels before allow a difference of
        // 200 / 10 + 1 = 21.
        EXPECT_NEAR(labelPixels(pressed), labelPixels(before), labelPixels(before) / 10 + 1);
        // Without this, two images with no label at all would pass the comparison above.
        EXPECT_GT(labelPixels(before), 0);
    }
}

TEST(InternFlatButton, TwoSideBySideShareTheirRow) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    // With no margins or spacing, the two widths must add up to exactly the row's 400.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* yes = new InternPrimaryButton("YES");
    auto* cancel = new InternSecondaryButton("Cancel");
    layout->addWidget(yes);
    layout->addWidget(cancel);
    row.resize(400, 40);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_EQ(yes->width() + cancel->width(), 400);
    EXPECT_NEAR(yes->width(), cancel->width(), 1);
    EXPECT_EQ(yes->font().weight(), QFont::DemiBold);
    EXPECT_EQ(cancel->font().weight(), QFont::Medium);
}
