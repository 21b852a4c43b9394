#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePainting.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace quillabode;
using Treatment = DialogueButton::Treatment;
using Symbol = DialogueButton::Symbol;

namespace {

const DialoguePalette& palette = DialoguePalette::zozed;

QRgb rgb(const Color& color) { return DialoguePainting::color(color).rgba(); }

/// What the button draws by itself, on a clear image at one pixel per point.
QImage render(DialogueButton& button) {
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

void hover(DialogueButton& button) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
}

/// A pixel given with y up, as the button's drawing is written.
QRgb pixelUp(const QImage& image, int x, int y) { return image.pixel(x, image.height() - 1 - y); }

/// The symbol's left edge and bottom (y up) for a primary button's title.
std::pair<int, int> symbolOrigin(const DialogueButton& button, double slot) {
    const double titleWidth = QFontMetricsF(button.font()).horizontalAdvance(button.text());
    return {int(std::floor((button.width() - titleWidth - slot) * 0.5)), int(std::floor(button.height() / 2.0 - 5))};
}

} // namespace

TEST(DialogueButton, StartsWithThePlaySymbolInTheFocusLightsPalette) {
    DialogueButton button("Start focus", Treatment::primary);
    EXPECT_EQ(button.symbol(), Symbol::play);
    EXPECT_EQ(button.dialoguePalette(), DialoguePalette::zozed);
    EXPECT_EQ(button.focusStyle(), DialogueButton::FocusStyle::outline);
    EXPECT_FALSE(button.activatesOnReturn());
    EXPECT_FALSE(button.hovered());
    EXPECT_EQ(button.font().pixelSize(), 14);
    EXPECT_EQ(button.font().weight(), QFont::DemiBold);
    EXPECT_EQ(DialogueButton("Reset", Treatment::quiet).font().pixelSize(), 12);
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
}

TEST(DialogueButton, PrimaryFillIsInkAndPressedWhileHoveredOrDown) {
    DialogueButton button("Go", Treatment::primary);
    button.resize(120, 40);
    // Inside the stepped background, and the notched corner outside it.
    EXPECT_EQ(render(button).pixel(4, 20), rgb(palette.ink));
    EXPECT_EQ(qAlpha(render(button).pixel(3, 3)), 0);
    EXPECT_EQ(qAlpha(render(button).pixel(1, 20)), 0);

    hover(button);
    EXPECT_TRUE(button.hovered());
    EXPECT_EQ(render(button).pixel(4, 20), rgb(palette.pressed));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.hovered());
    EXPECT_EQ(render(button).pixel(4, 20), rgb(palette.ink));

    button.setDown(true);
    EXPECT_EQ(render(button).pixel(4, 20), rgb(palette.pressed));
}

TEST(DialogueButton, QuietButtonsFillWithHoverOnlyWhileEnabled) {
    DialogueButton button("Reset", Treatment::quiet);
    button.resize(86, 30);
    EXPECT_EQ(qAlpha(render(button).pixel(4, 15)), 0);
    hover(button);
    EXPECT_EQ(render(button).pixel(4, 15), rgb(palette.hover));
    button.setEnabled(false);
    EXPECT_EQ(qAlpha(render(button).pixel(4, 15)), 0);
}

TEST(DialogueButton, ADisabledPrimaryKeepsItsFillAndFadesItsForeground) {
    DialogueButton button("Go", Treatment::primary);
    button.resize(120, 40);
    button.setEnabled(false);
    const QImage image = render(button);
    EXPECT_EQ(image.pixel(4, 20), rgb(palette.ink));
    // The play symbol's first column, paper at 0.45 over ink.
    const auto [x, y] = symbolOrigin(button, 20);
    const QColor symbol = QColor::fromRgba(pixelUp(image, x + 1, y + 5));
    const QColor ink = DialoguePainting::color(palette.ink), paper = DialoguePainting::color(palette.paper);
    EXPECT_NEAR(symbol.redF(), ink.redF() + (paper.redF() - ink.redF()) * 0.45, 0.01);
    EXPECT_NEAR(symbol.greenF(), ink.greenF() + (paper.greenF() - ink.greenF()) * 0.45, 0.01);
}

TEST(DialogueButton, PrimarySymbolsArePixelGlyphsBeforeTheTitle) {
    DialogueButton button("Go", Treatment::primary);
    button.resize(120, 40);
    const auto [x, y] = symbolOrigin(button, 20);
    const QRgb paper = rgb(palette.paper), ink = rgb(palette.ink);

    // Play: a stepped triangle pointing right.
    QImage image = render(button);
    EXPECT_EQ(pixelUp(image, x, y), paper);
    EXPECT_EQ(pixelUp(image, x + 4, y + 1), ink);
    EXPECT_EQ(pixelUp(image, x + 4, y + 2), paper);
    EXPECT_EQ(pixelUp(image, x + 7, y + 4), paper);
    EXPECT_EQ(pixelUp(image, x + 7, y + 6), ink);

    // Pause: two bars with a gap.
    button.setSymbol(Symbol::pause);
    image = render(button);
    EXPECT_EQ(pixelUp(image, x + 1, y + 9), paper);
    EXPECT_EQ(pixelUp(image, x + 4, y + 5), ink);
    EXPECT_EQ(pixelUp(image, x + 7, y + 0), paper);

    // Conversation: a bubble outline with its tail below.
    button.setSymbol(Symbol::conversation);
    image = render(button);
    EXPECT_EQ(pixelUp(image, x + 2, y), paper);
    EXPECT_EQ(pixelUp(image, x + 5, y + 5), ink);

    // No symbol: the slot is gone and the title is centred.
    button.setSymbol(Symbol::none);
    image = render(button);
    for (int column = x; column < x + 9; ++column)
        EXPECT_EQ(pixelUp(image, column, y + 5), ink) << column;
}

TEST(DialogueButton, QuietButtonsDrawNoSymbolAndNoSlot) {
    DialogueButton button("Go", Treatment::quiet);
    button.resize(120, 40);
    ASSERT_EQ(button.symbol(), Symbol::play);
    const QImage image = render(button);
    const auto [x, y] = symbolOrigin(button, 20);
    // Where a primary button's symbol would stand, a quiet one leaves the surface clear: its title begins 10
    // points further right.
    for (int column = x; column < x + 9; ++column)
        for (int row = y; row < y + 10; ++row)
            EXPECT_EQ(qAlpha(pixelUp(image, column, row)), 0) << column << "," << row;
}

TEST(DialogueButton, CloseDrawsAnXOfSquaresAndIgnoresTitleAndSymbol) {
    DialogueButton button("Ignored title", Treatment::close);
    button.resize(30, 30);
    const QImage image = render(button);
    const int cx = 15, cy = 15;
    for (const int i : {-4, -2, 0, 2, 4}) {
        for (const auto& [sx, sy] : {std::pair{cx + i - 1, cy + i - 1}, std::pair{cx + i - 1, cy - i - 1}}) {
            EXPECT_EQ(pixelUp(image, sx, sy), rgb(palette.ink)) << sx << "," << sy;
            EXPECT_EQ(pixelUp(image, sx + 1, sy + 1), rgb(palette.ink));
        }
    }
    // Between the squares nothing is drawn: no title.
    EXPECT_EQ(qAlpha(pixelUp(image, cx + 1, cy - 1)), 0);
    EXPECT_EQ(qAlpha(pixelUp(image, 8, 15)), 0);
    EXPECT_EQ(qAlpha(pixelUp(image, 22, 15)), 0);

    button.setEnabled(false);
    EXPECT_EQ(qAlpha(pixelUp(render(button), cx + 1, cy + 1)), qRound(0.45 * 255));
}

TEST(DialogueButton, FocusIsDrawnOnlyInTheActiveWindow) {
    QWidget window;
    window.resize(300, 100);
    auto* button = new DialogueButton("Go", Treatment::primary, &window);
    button->setGeometry(0, 0, 120, 40);
    auto* other = new DialogueButton("Other", Treatment::quiet, &window);
    other->setGeometry(0, 50, 120, 40);
    button->setFocus();
    // Focused in a window that is not active: no mark.
    EXPECT_EQ(render(*button).pixel(6, 20), rgb(palette.ink));

    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The pointer may rest over the new window: only the focus is drawn here.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    QCoreApplication::sendEvent(other, &leave);
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    // The outline: the bounds inset by 5 with a 2-point line, in the accent for a primary button.
    QImage image = render(*button);
    EXPECT_EQ(image.pixel(5, 20), rgb(palette.accent));
    EXPECT_EQ(image.pixel(60, 5), rgb(palette.accent));
    EXPECT_EQ(image.pixel(8, 20), rgb(palette.ink));

    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    image = render(*other);
    EXPECT_EQ(image.pixel(5, 20), rgb(palette.ink));

    // Underline: (12, 4, width − 24, 1) in ink at half strength.
    other->setFocusStyle(DialogueButton::FocusStyle::underline);
    image = render(*other);
    EXPECT_EQ(QColor::fromRgba(pixelUp(image, 60, 4)).alpha(), qRound(0.5 * 255));
    EXPECT_EQ(qAlpha(pixelUp(image, 11, 4)), 0);
    EXPECT_EQ(qAlpha(image.pixel(5, 20)), 0);

    // Narrower than 24 points: a zero-width underline.
    other->resize(20, 40);
    image = render(*other);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(qAlpha(pixelUp(image, x, 4)), 0) << x;
}

TEST(DialogueButton, ReturnAndEnterClickOnlyWhenAskedAndFocused) {
    QWidget window;
    auto* button = new DialogueButton("Go", Treatment::primary, &window);
    button->setGeometry(0, 0, 120, 40);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus();

    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks, 0);
    button->setActivatesOnReturn(true);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks, 2);
    button->setEnabled(false);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
    button->setEnabled(true);
    button->clearFocus();
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
    // Space presses a focused button in any case.
    button->setFocus();
    button->setActivatesOnReturn(false);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 3);
}
