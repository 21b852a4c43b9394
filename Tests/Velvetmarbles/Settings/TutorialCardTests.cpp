/*
 * Checks how a tutorial card takes its sentence, buttons and error from a TutorialModel, and how
 * the frame and panel around it draw and take keys. The card tests fill in the model before
 * building a card from it; dot position, opacity and blur are read again on the same card after
 * publish(). Callbacks set on the model record what keys and buttons send back, and the frame is
 * painted into an image and judged by single pixels.
 */
#include "Characters/DialoguePainting.hpp"
#include "Settings/InstallMover.hpp"
#include "Settings/TutorialCard.hpp"
#include "Settings/TutorialFrame.hpp"
#include "Settings/TutorialPanel.hpp"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillabode;

namespace {

// The image starts transparent and the empty flags leave out the window background, so a pixel the
// widget does not paint keeps alpha 0.
QImage render(QWidget& view) {
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

} // namespace

TEST(TutorialCard, ShowsTheStepsSentenceWithSkipAndTheDotOnlyAtClick) {
    TutorialModel model;
    for (const auto step : allTutorialSteps) {
        model.step = step;
        TutorialCard card(model);
        EXPECT_EQ(card.sentence->text().toStdString(), text(step));
        EXPECT_EQ(card.sentence->textFormat(), Qt::PlainText);
        ASSERT_TRUE(card.skip);
        EXPECT_EQ(card.skip->text(), "Skip");
        EXPECT_EQ(card.dot != nullptr, step == TutorialStep::click);
        EXPECT_EQ(card.answers.size(), step == TutorialStep::login ? 2u : 0u);
        const QSize size = card.fittingSize();
        EXPECT_LE(size.width(), 400);
        EXPECT_LE(size.height(), 400);
        // In whole numbers this asks for at least the sentence plus 30 on either side: a hint of
        // 200 passes at 260 and fails at 259.
        EXPECT_GT(size.width(), card.sentence->sizeHint().width() + 2 * 30 - 1);
    }
}

TEST(TutorialCard, TheDotFollowsTheModelsOffset) {
    TutorialModel model;
    model.step = TutorialStep::click;
    TutorialCard card(model);
    EXPECT_EQ(card.dotTarget(), 0);
    model.dotOffset = 2;
    model.publish();
    EXPECT_EQ(card.dotTarget(), 2);
}

TEST(TutorialCard, TheInstallOfferHasItsButtonsAndNeitherSkipNorDot) {
    TutorialModel model;
    // The click step would bring Skip and the dot, so their absence shows that a pending
    // installation takes precedence over the step.
    model.step = TutorialStep::click;
    model.installation = InstallPromptState();
    int moves = 0, defers = 0;
    model.onMove = [&] { ++moves; };
    model.onDeferInstall = [&] { ++defers; };
    {
        TutorialCard card(model);
        EXPECT_FALSE(card.skip);
        EXPECT_FALSE(card.dot);
        ASSERT_EQ(card.answers.size(), 2u);
        EXPECT_EQ(card.answers[0]->text(), "Move");
        EXPECT_EQ(card.answers[1]->text(), "Not now");
        // Return presses the default button.
        QTest::keyClick(&card, Qt::Key_Return);
        card.answers[1]->click();
        EXPECT_EQ(moves, 1);
        EXPECT_EQ(defers, 1);
    }
    // The prompt changes between cards, after the earlier card is destroyed. Once move() has run,
    // both buttons are disabled, so the question cannot be answered twice.
    model.installation->move();
    {
        TutorialCard card(model);
        EXPECT_EQ(card.sentence->text(), "I live in Applications. Move me there?");
        EXPECT_FALSE(card.answers[0]->isEnabled());
        EXPECT_FALSE(card.answers[1]->isEnabled());
    }
    model.installation->failed();
    model.installation->carryOn();
    {
        TutorialCard card(model);
        EXPECT_TRUE(card.answers.empty());
    }
}

TEST(TutorialCard, TheLoginErrorShowsOnOneLineWithTheWholeMessageAsItsTooltip) {
    TutorialModel model;
    model.step = TutorialStep::login;
    const std::string message(200, 'x');
    TutorialCard before(model);
    EXPECT_FALSE(before.error);
    // The 200 letters force the shown line to be shortened, and the markup after them makes the
    // escaping visible in the tooltip.
    model.loginError = message + "<img src=\"file:///etc/passwd\">";
    model.publish();
    // A card shows the error it was made with; the controller makes a new card for it.
    EXPECT_FALSE(before.error);
    TutorialCard card(model);
    ASSERT_TRUE(card.error);
    EXPECT_EQ(card.error->textFormat(), Qt::PlainText);
    EXPECT_LE(card.error->sizeHint().width(), 260);
    EXPECT_TRUE(card.error->text().endsWith(QChar(0x2026)));
    // Qt guesses whether a tooltip is rich text, so the message has to arrive escaped to be shown
    // as written instead of being read as markup.
    EXPECT_EQ(card.error->toolTip(), QString::fromStdString(model.loginError.value()).toHtmlEscaped());
}

TEST(TutorialCard, EscapeAndReturnReachTheModel) {
    TutorialModel model;
    model.step = TutorialStep::login;
    int escapes = 0;
    std::vector<bool> answers;
    model.onEscape = [&] { ++escapes; };
    model.onLogin = [&](bool answer) { answers.push_back(answer); };
    TutorialCard card(model);
    QTest::keyClick(&card, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    // Return stands for the first answer and yields true, the click on the second yields false,
    // hence the expected order.
    QTest::keyClick(&card, Qt::Key_Return);
    card.answers[1]->click();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST(TutorialCard, FadesWhenTheModelTurnsInvisible) {
    TutorialModel model;
    model.step = TutorialStep::done;
    TutorialCard card(model);
    EXPECT_EQ(card.opacityTarget(), 1);
    model.visible = false;
    model.blur = 4;
    model.publish();
    EXPECT_EQ(card.opacityTarget(), 0);
    EXPECT_EQ(card.blurTarget(), 4);

    TutorialModel still;
    still.reducedMotion = true;
    TutorialCard arriving(still);
    // With motion reduced the arrival card waits to fade in until it has appeared.
    EXPECT_EQ(arriving.opacityTarget(), 0);
    arriving.show();
    EXPECT_EQ(arriving.opacityTarget(), 1);
    // The same blur of 4 that reached the first card is published here, but with reduced motion
    // the target stays 0.
    still.blur = 4;
    still.publish();
    EXPECT_EQ(arriving.blurTarget(), 0);
}

TEST(TutorialCard, LandingPhasesStayWithinZeroToTwo) {
    // The cases agree with progress times 3, rounded down and held within 0 to 2: 0.33 gives 0.99
    // and phase 0, 0.34 gives 1.02 and phase 1, and 1.0 would give 3 but stays at 2.
    const std::vector<std::pair<double, int>> cases{{-0.1, 0}, {0, 0},    {0.33, 0}, {0.34, 1},
                                                    {0.66, 1}, {0.67, 2}, {1.0, 2},  {1.3, 2}};
    for (const auto& [progress, phase] : cases)
        EXPECT_EQ(TutorialCard::landingPhase(progress), phase) << progress;
}

TEST(TutorialFrame, ThePointerStaysTwentyFourPointsInsideEitherEnd) {
    // For a height of 100 the range is 24 to 76, so 10 is raised, 90 is lowered and 50 is kept.
    EXPECT_EQ(TutorialFrame::tipHeight(10, 100), 24);
    EXPECT_EQ(TutorialFrame::tipHeight(90, 100), 76);
    EXPECT_EQ(TutorialFrame::tipHeight(50, 100), 50);
    // Shorter than 48 points: the lower limit wins.
    EXPECT_EQ(TutorialFrame::tipHeight(10, 40), 24);
}

TEST(TutorialFrame, DrawsBorderRingFaceAndAPointerInsideItsBounds) {
    TutorialFrame frame;
    frame.resize(200, 100);
    frame.palette = DialoguePalette::zozed;
    const auto& palette = frame.palette;
    const QRgb ink = DialoguePainting::color(palette.ink).rgba();
    const QRgb accent = DialoguePainting::color(palette.accent).rgba();
    const QRgb paper = DialoguePainting::color(palette.paper).rgba();

    frame.pointerOnLeft = true;
    frame.pointerY = 10; // drawn at 24 above the bottom, y = 76 from the top
    QImage image = render(frame);
    // Column 100 is the middle, away from the pointer: row 5 lies in the border, row 7 in the
    // accent ring and row 50 in the paper.
    EXPECT_EQ(image.pixel(100, 5), ink);
    EXPECT_EQ(image.pixel(100, 7), accent);
    EXPECT_EQ(image.pixel(100, 50), paper);
    EXPECT_EQ(image.pixel(5, 76), ink);       // the pointer, left of the body
    EXPECT_EQ(qAlpha(image.pixel(1, 76)), 0); // its tip ends 2 points inside the view
    EXPECT_EQ(qAlpha(image.pixel(5, 50)), 0); // nothing beside the body elsewhere
    EXPECT_EQ(image.pixel(15, 76), paper);    // the paper runs on into the pointer

    frame.pointerOnLeft = false;
    frame.pointerY = 90; // drawn at 76 above the bottom, y = 24 from the top
    image = render(frame);
    // The columns mirror the left-hand case in a width of 200: 199 - 5 = 194 and 199 - 1 = 198.
    EXPECT_EQ(image.pixel(194, 24), ink);
    EXPECT_EQ(qAlpha(image.pixel(194, 76)), 0);
    EXPECT_EQ(qAlpha(image.pixel(198, 24)), 0);
}

TEST(TutorialPanel, EscapeThatReachesItCallsOnEscape) {
    TutorialPanel panel;
    EXPECT_TRUE(panel.canBecomeKey());
    int escapes = 0;
    panel.onEscape = [&] { ++escapes; };
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    QTest::keyClick(&panel, Qt::Key_A);
    EXPECT_EQ(escapes, 1);
}

TEST(TutorialCard, EveryReasonAFailedMoveGivesFitsOnTheCard) {
    for (const char* reason :
         {InstallMover::incompleteText, InstallMover::noRoomText, InstallMover::inTheWayText,
          InstallMover::copyFailedText, InstallMover::notStartedText, InstallPromptState::defaultFailure}) {
        SCOPED_TRACE(reason);
        TutorialModel model;
        model.installation = InstallPromptState();
        model.installation->move();
        model.installation->failed(reason);
        TutorialCard card(model);
        EXPECT_EQ(card.sentence->text(), reason);
        ASSERT_EQ(card.answers.size(), 1u);
        EXPECT_EQ(card.answers[0]->text(), "OK");
        // The card is never wider than 400: the whole sentence and the padding around it fit within that.
        const QSize size = card.fittingSize();
        EXPECT_GT(size.width(), card.sentence->sizeHint().width() + 2 * 30 - 1);
        card.resize(size);
        card.show();
        QApplication::processEvents();
        // The label has its final width once the shown card has been laid out, hence the event
        // processing above; a width below the hint would cut the sentence.
        EXPECT_GE(card.sentence->width(), card.sentence->sizeHint().width());
        card.hide();
    }
}
