/*
 * Drives the breathing bubble, its countdown and its numeral images without a clock: a test hands
 * the view a phase, its duration and a progress from 0 to 1, then reads what the view derives from
 * them. update sets the phrase and count, finish replaces them with a closing line, and
 * setShowsMutedHint turns the bubble into a button whose cursor, role and press action change with
 * it. Drawing is checked by painting into a QImage and reading the alpha of pixels.
 */
#include "Breathing/VidaBreathCuePanel.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace quillabode;

TEST(VidaBreathCue, CountsTheLastThreeSecondsOfAPhase) {
    struct Case {
        double duration;
        double progress;
        std::optional<int> digit;
        double beat;
    };
    // The time left is duration × (1 − progress), and the digit is that rounded up: 4 s at 0.7
    // leaves 1.2 s, so it shows 2, with 0.8 of that second gone as the beat. Nothing is counted
    // above 3 s, at the end, or for a progress outside 0 to 1 or NaN. 3.000005 still counts as 3,
    // while 3.01 does not.
    const std::vector<Case> cases{
        {4, 0.25, 3, 0},
        {4, 0.5, 2, 0},
        {4, 1, std::nullopt, 0},
        {4, 0.7, 2, 0.8},
        {2, 0, 2, 0},
        {4, -0.1, std::nullopt, 0},
        {4, 1.5, std::nullopt, 0},
        {4, std::nan(""), std::nullopt, 0},
        {3.000005, 0, 3, 0},
        {3.01, 0, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        VidaBreathCueView cue;
        cue.update(BreathingPhase::inhale, c.duration, c.progress, false);
        EXPECT_EQ(cue.digit(), c.digit) << c.duration << " " << c.progress;
        // For 3.000005 s the plain difference from 3 would be −0.000005, more than the 1e-9
        // allowed here, so the beat must be held at 0.
        EXPECT_NEAR(cue.beat(), c.beat, 1e-9) << c.duration << " " << c.progress;
    }
}

TEST(VidaBreathCue, NamesThePhaseAndReadsItWithTheCount) {
    VidaBreathCueView cue;
    cue.update(BreathingPhase::inhale, 4, 0.25, false);
    EXPECT_EQ(cue.phrase(), "Breathe in");
    EXPECT_EQ(cue.accessibilityValue(), "Breathe in, 3");
    // With 4 s still to go there is no digit, so the spoken value is the phrase without a comma or
    // count.
    cue.update(BreathingPhase::rest, 4, 0, false);
    EXPECT_EQ(cue.phrase(), "Hold gently");
    EXPECT_EQ(cue.accessibilityValue(), "Hold gently");
    EXPECT_NEAR(cue.entrance(), 0, 1e-9);
    cue.finish("Back to it", false);
    EXPECT_EQ(cue.phrase(), "Back to it");
    EXPECT_FALSE(cue.digit());
    EXPECT_EQ(cue.entrance(), 1);
    EXPECT_EQ(cue.accessibilityValue(), "Back to it");
}

TEST(VidaBreathCue, RedrawsOnlyWhenSomethingVisibleChanged) {
    VidaBreathCueView cue;
    cue.update(BreathingPhase::hold, 10, 0.5, false);
    const int before = cue.redrawRequests();
    cue.update(BreathingPhase::hold, 10, 0.5, false);
    EXPECT_EQ(cue.redrawRequests(), before);
    // The reduce-motion switch alone re-announces.
    cue.update(BreathingPhase::hold, 10, 0.5, true);
    EXPECT_EQ(cue.redrawRequests(), before + 1);
    // A running count keeps redrawing; with reduced motion an unchanged count does not.
    cue.update(BreathingPhase::hold, 10, 0.85, false);
    const int counting = cue.redrawRequests();
    // From 0.85 to 0.86 the time left goes from 1.5 s to 1.4 s. The digit stays 2 and only the
    // beat moves, which is what asks for the redraw; under reduced motion the beat does not count.
    cue.update(BreathingPhase::hold, 10, 0.86, false);
    EXPECT_EQ(cue.redrawRequests(), counting + 1);
    cue.update(BreathingPhase::hold, 10, 0.86, true);
    const int reduced = cue.redrawRequests();
    cue.update(BreathingPhase::hold, 10, 0.87, true);
    EXPECT_EQ(cue.redrawRequests(), reduced);
}

TEST(VidaBreathCue, TheTailStaysBesideTheBody) {
    VidaBreathCueView cue;
    cue.resize(214, 158);
    cue.setPointerY(0);
    EXPECT_EQ(cue.tailY(), 113);
    cue.setPointerY(500);
    EXPECT_EQ(cue.tailY(), 141);
    EXPECT_EQ(cue.bodyRect().minX(), 4);
    // With the pointer on the left the body moves 13 points to the right, leaving that side to the
    // tail.
    cue.setPointerOnLeft(true);
    EXPECT_EQ(cue.bodyRect().minX(), 17);
}

TEST(VidaBreathCue, TheMutedHintOpensTheSettingsOnlyWhereItIs) {
    VidaBreathCueView cue;
    cue.resize(214, 158);
    int opened = 0;
    cue.onSettings = [&] { ++opened; };
    // hintRect gives the hint's place even while it is hidden, so hit testing and pressing must
    // also ask whether it is shown.
    const Rect hint = cue.hintRect();
    EXPECT_FALSE(cue.hitsHint(Point{hint.midX(), hint.midY()}));
    EXPECT_FALSE(cue.accessibilityPerformPress());
    const double phraseY = cue.phraseRect().minY();
    cue.setShowsMutedHint(true);
    EXPECT_TRUE(cue.isAccessibilityButton());
    EXPECT_EQ(cue.accessibilityHelp(), "Voice is off. Open Settings to enable sound.");
    EXPECT_EQ(cue.phraseRect().minY(), phraseY + 7);
    EXPECT_TRUE(cue.hitsHint(Point{hint.midX(), hint.midY()}));
    EXPECT_FALSE(cue.hitsHint(Point{hint.midX(), hint.maxY() + 2}));
    EXPECT_TRUE(cue.accessibilityPerformPress());
    EXPECT_EQ(opened, 1);
}

TEST(VidaBreathCue, AssistiveTechnologiesReadTheCueAndPressTheHint) {
    VidaBreathCueView cue;
    cue.resize(214, 158);
    int opened = 0;
    cue.onSettings = [&] { ++opened; };
    cue.update(BreathingPhase::exhale, 4, 0.5, false);
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(&cue);
    ASSERT_NE(described, nullptr);
    ASSERT_NE(described->actionInterface(), nullptr);
    const QString press = QAccessibleActionInterface::pressAction();
    EXPECT_EQ(described->role(), QAccessible::StaticText);
    EXPECT_EQ(described->text(QAccessible::Name), QStringLiteral("Vida breathing cue"));
    EXPECT_EQ(described->text(QAccessible::Value), QStringLiteral("Breathe out, 2"));
    EXPECT_TRUE(described->text(QAccessible::Help).isEmpty());
    EXPECT_FALSE(described->actionInterface()->actionNames().contains(press));
    // Sent although the action is not on offer: a caller may skip the list of names, so the
    // handler has to refuse by itself.
    described->actionInterface()->doAction(press);
    EXPECT_EQ(opened, 0);

    cue.setShowsMutedHint(true);
    // The same interface object is asked again, so role, help and actions must be worked out at
    // each call and not kept from its creation.
    EXPECT_EQ(described->role(), QAccessible::Button);
    EXPECT_EQ(described->text(QAccessible::Help), QStringLiteral("Voice is off. Open Settings to enable sound."));
    EXPECT_TRUE(described->actionInterface()->actionNames().contains(press));
    described->actionInterface()->doAction(press);
    EXPECT_EQ(opened, 1);
}

TEST(VidaBreathCue, ThePointerTurnsToAHandOnlyOverTheShownHint) {
    VidaBreathCueView cue;
    cue.resize(214, 158);
    const Rect hint = cue.hintRect();
    // View points are y up; events are y down.
    const auto move = [&](double x, double yUp) {
        const QPointF at(x, cue.height() - yUp);
        QMouseEvent event(QEvent::MouseMove, at, cue.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&cue, &event);
        return cue.cursor().shape();
    };
    EXPECT_EQ(move(hint.midX(), hint.midY()), Qt::ArrowCursor);
    cue.setShowsMutedHint(true);
    EXPECT_EQ(move(hint.midX(), hint.midY()), Qt::PointingHandCursor);
    EXPECT_EQ(move(hint.midX(), hint.maxY() + 2), Qt::ArrowCursor);
    EXPECT_EQ(move(hint.minX() + 1, hint.minY() + 1), Qt::PointingHandCursor);
    cue.setShowsMutedHint(false);
    EXPECT_EQ(move(hint.midX(), hint.midY()), Qt::ArrowCursor);
}

TEST(VidaNumeralFrames, TheSharpFrameLightsTheGlyphAndTheBlurSpreadsIt) {
    // Frame 0 is the sharp numeral and the later ones are its blurs. The count stops at 3, so 4
    // has no images and must give an empty list rather than fail.
    const auto& frames = VidaNumeralFrames::shared().allFrames(1);
    ASSERT_EQ(frames.size(), 13u);
    EXPECT_TRUE(VidaNumeralFrames::shared().frames(4).empty());
    EXPECT_TRUE(VidaNumeralFrames::shared().allFrames(4).empty());
    const auto peak = [](const QImage& image) {
        int best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, qAlpha(image.pixel(x, y)));
        return best;
    };
    // The "1" glyph's top cell (column 2 of row 0): paper inside, in the middle of the image.
    const QImage& sharp = frames[0];
    // Works out to pixel (100, 52): the doubling turns points into pixels, and taking the height
    // from 100 turns y up into image rows. The outside point below is (80, 52), 12 pixels left of
    // the cell's edge at 92.
    EXPECT_EQ(qAlpha(sharp.pixel(2 * (30 + 8 * 2 + 4), 2 * (100 - (22 + 8 * 6 + 4)))), 255);
    EXPECT_EQ(qAlpha(sharp.pixel(4, 4)), 0);
    // Blurring spreads the numeral: a pixel just outside it gains alpha as the frames go on.
    const int outsideX = 2 * (30 + 8 * 2 - 6);
    const int outsideY = 2 * (100 - (22 + 8 * 6 + 4));
    EXPECT_EQ(qAlpha(sharp.pixel(outsideX, outsideY)), 0);
    EXPECT_GT(qAlpha(frames[12].pixel(outsideX, outsideY)), 0);
    EXPECT_LE(peak(frames[12]), peak(frames[1]));
}

TEST(VidaNumeralFrames, AreDrawnWhenTheCueFirstShowsOrCountsNotWhenItIsMade) {
    // A fresh process, so that no earlier test has drawn them; the blurs once held up start-up by seconds.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, whose exit code carries the result: 0 only if making
    // and updating the panel started no drawing and painting it did. 4 s at 0.5 counts 2, hence
    // frames(2). std::_Exit skips the destructors of static objects, so the child does not wait on
    // them.
    EXPECT_EXIT(
        {
            const VidaNumeralFrames& table = VidaNumeralFrames::shared();
            VidaBreathCuePanel panel;
            panel.cue().update(BreathingPhase::inhale, 4, 0.5, true);
            const bool drawnEarly = table.preparing();
            QImage image(214, 158, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                panel.cue().draw(painter);
            }
            // The count draws at once, from the sharp frame if the blurs are not done yet.
            const bool drawnWhenCounted = table.preparing() && !table.frames(2).empty();
            std::_Exit(!drawnEarly && drawnWhenCounted ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VidaBreathCue, DrawsTheBubbleWithTheCount) {
    VidaBreathCueView cue;
    cue.resize(214, 158);
    cue.update(BreathingPhase::inhale, 4, 0.25, true);
    QImage image(214, 158, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first. The inner block then ends the
    // painter before the pixels are read.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        cue.draw(painter);
    }
    // Paper in the body, ink on its border, and the numeral below the body.
    const Rect body = cue.bodyRect();
    EXPECT_EQ(qAlpha(image.pixel(static_cast<int>(body.minX() + 20), static_cast<int>(158 - body.midY()))), 255);
    int numeral = 0;
    // A field of 90 × 90 pixels under the body, from 5 to 95 points above the bottom edge; more
    // than 500 of its 8100 pixels must be nearly opaque.
    for (int y = 158 - 95; y < 158 - 5; ++y)
        for (int x = 60; x < 150; ++x)
            if (qAlpha(image.pixel(x, y)) > 200) ++numeral;
    EXPECT_GT(numeral, 500);
}
