/*
 * Checks the quick-actions speech bubble and the panel window that carries it, from text fitting
 * down to single pixels. The bubble tests build a fresh view, hand it a whole state in one update
 * call, then read back labels, buttons, geometry or a rendered image. Some tests call update again
 * on the same view, because what an update skips or clears depends on the one before. Expected
 * positions are written with y up, as the view's own geometry is, and converted to Qt's y-down
 * frames before comparing. The panel tests cover the two contents that share one window: which one
 * shows, and how size, pointer, callbacks and keyboard reach them.
 */
#include "Characters/DialoguePainting.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Dodi/DodiUsagePanelView.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace quillabode;
using Character = QuickActionsView::Character;

namespace {

// The two flags say whether the character is a pack and whether that pack has a timer. The last
// field is the accent, which the built-in characters leave empty because their palette is chosen
// for them.
const Character zozed{"zozed", "Zozed", false, false, {}};
const Character vida{"vida", "Vida", false, false, {}};
const Character orlek{"intern-orlek", "Intern", false, false, {}};
const Character timerPack{"tomato", "Tomato", true, true, Color{0.9, 0.2, 0.1}};
const Character plainPack{"pebble", "Pebble", true, false, Color{0.2, 0.3, 0.9}};

// The image starts transparent, so a pixel the view did not paint reads alpha 0. Passing empty
// render flags drops Qt's defaults, which would also draw the window background and the children.
// One image pixel is one point of the view, so coordinates need no scaling.
QImage renderPanel(QWidget& view) {
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Gives the same unpremultiplied ARGB value that QImage::pixel returns for this format. A
// comparison therefore covers alpha too: a half-covered edge pixel does not equal an opaque
// colour.
QRgb packedRgb(const Color& color) { return DialoguePainting::color(color).rgba(); }

/// A frame with y up in the 160-point view, as Qt places it.
QRect up(double x, double y, double w, double h) {
    // The top edge in Qt's terms is 160 minus y minus the height: up(20, 119, 156, 20) gives 160 -
    // 119 - 20 = 21, so the rectangle (20, 21, 156, 20).
    return DialoguePainting::flipped(Rect(x, y, w, h), QuickActionsView::standardHeight).toRect();
}

} // namespace

TEST(QuickActionsView, StartsAsTheFocusLightsBubble) {
    // No update has run yet, so these values are the ones the constructor sets.
    QuickActionsView view;
    EXPECT_EQ(view.size(), QSize(246, 160));
    EXPECT_EQ(view.primary->text(), "Start focus");
    EXPECT_EQ(view.primary->treatment(), DialogueButton::Treatment::primary);
    EXPECT_EQ(view.name->text(), "Zozed");
    EXPECT_EQ(view.state->text(), "Ready");
    EXPECT_EQ(view.secondary->text(), "Reset");
    EXPECT_EQ(view.settings->text(), "Settings");
    EXPECT_EQ(view.close->treatment(), DialogueButton::Treatment::close);
    EXPECT_EQ(view.close->accessibleName(), "Close quick actions");
    EXPECT_EQ(view.name->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.state->textFormat(), Qt::PlainText);
    EXPECT_FALSE(view.pointerOnLeft());
    // Counted up from the bottom, so 44 points below the top. It lies within the range the pointer
    // is clamped to, 31 to 131.
    EXPECT_EQ(view.pointerY(), 116);
}

TEST(QuickActionsView, LaysItsPartsOutInsideTheBubble) {
    QuickActionsView view;
    // Pointer on the right: the bubble is (4, 7, 224, 148) and x0 = 20.
    EXPECT_EQ(view.bubble(), Rect(4, 7, 224, 148));
    EXPECT_EQ(view.name->geometry(), up(20, 119, 156, 20));
    EXPECT_EQ(view.state->geometry(), up(20, 99, 178, 18));
    EXPECT_EQ(view.close->geometry(), up(190, 118, 30, 30));
    EXPECT_EQ(view.primary->geometry(), up(18, 53, 196, 38));
    EXPECT_EQ(view.secondary->geometry(), up(12, 15, 86, 30));
    EXPECT_EQ(view.settings->geometry(), up(134, 15, 86, 30));

    // The bubble keeps its size and moves right by 13 points, the length of the pointer, to make
    // room for it on the left. The parts move by the same 13: the name from 20 to 33, the close
    // button from 190 to 203.
    view.setPointerOnLeft(true);
    EXPECT_EQ(view.bubble(), Rect(17, 7, 224, 148));
    EXPECT_EQ(view.name->geometry(), up(33, 119, 156, 20));
    EXPECT_EQ(view.close->geometry(), up(203, 118, 30, 30));

    // Without a secondary button the settings button moves to the bubble's middle.
    view.setPointerOnLeft(false);
    view.update(zozed, "Start focus", "Ready", false, std::nullopt, false, false, false);
    // The view is never shown here, so isVisible would be false for each child. isHidden tells
    // whether the child itself was hidden.
    EXPECT_TRUE(view.secondary->isHidden());
    // Half the bubble's width is 112 and half the button's is 43, so the button starts at x = 73
    // and its centre is at 116, the bubble's own middle.
    EXPECT_EQ(view.settings->geometry(), up(4 + 112 - 43, 15, 86, 30));
}

TEST(QuickActionsView, DrawsTheBubbleAndAPointerClampedInsideIt) {
    QuickActionsView view;
    // Only the bubble's own drawing.
    for (QWidget* child : view.findChildren<QWidget*>())
        child->hide();

    // The bubble spans y 7 to 155 and the pointer stays 24 points inside both ends: 0 becomes 31,
    // 200 becomes 131, and 80 is left alone. The probed columns lie just inside the tip, which
    // ends at x = 241 on the right and x = 4 on the left.
    struct Case {
        bool onLeft;
        double pointerY;
        int probeX;
        int expectedY; // y up
    };
    for (const Case& c : {Case{false, 0, 238, 31}, Case{false, 200, 238, 131}, Case{false, 80, 238, 80},
                          Case{true, 0, 6, 31}, Case{true, 200, 6, 131}}) {
        view.setPointerOnLeft(c.onLeft);
        view.setPointerY(c.pointerY);
        const QImage image = renderPanel(view);
        // Image rows count down from the top, so a pointer at y = 31 is looked for in row 129. Ink
        // in that row with nothing six rows above or below shows that the tip is narrow there and
        // centred on the clamped height.
        const int row = 160 - c.expectedY;
        EXPECT_EQ(image.pixel(c.probeX, row), packedRgb(DialoguePalette::zozed.ink)) << c.pointerY;
        EXPECT_EQ(qAlpha(image.pixel(c.probeX, row - 6)), 0) << c.pointerY;
        EXPECT_EQ(qAlpha(image.pixel(c.probeX, row + 6)), 0) << c.pointerY;
    }

    // The tip: 4 + 224 + 13 = 241 on the right, 17 − 13 = 4 on the left; nothing beyond it.
    view.setPointerOnLeft(false);
    view.setPointerY(80);
    QImage image = renderPanel(view);
    EXPECT_EQ(qAlpha(image.pixel(242, 80)), 0);
    view.setPointerOnLeft(true);
    image = renderPanel(view);
    EXPECT_EQ(qAlpha(image.pixel(3, 80)), 0);
    // Outline, ring and face from the outside in, at the bubble's left edge (x = 17 with the pointer left).
    const int row = 160 - 40;
    // Row 120 is 40 points below the pointer at 80, so this crosses the plain edge of the bubble.
    // Steps of two pixels land in a different band each time: ink at 17, accent at 19, paper at
    // 21.
    EXPECT_EQ(image.pixel(17, row), packedRgb(DialoguePalette::zozed.ink));
    EXPECT_EQ(image.pixel(19, row), packedRgb(DialoguePalette::zozed.accent));
    EXPECT_EQ(image.pixel(21, row), packedRgb(DialoguePalette::zozed.paper));
}

TEST(QuickActionsView, AnUpdateWithEqualValuesChangesNothing) {
    QuickActionsView view;
    view.update(zozed, "Pause", "Focus 24:10", true, "Reset", true, false, false);
    EXPECT_EQ(view.state->text(), "Focus 24:10");
    // Writing to the label behind the view's back leaves a mark. An update that compares its
    // values with the last ones and stops early keeps the mark; one that sets the label again
    // would wipe it out.
    view.state->setText("touched");
    view.update(zozed, "Pause", "Focus 24:10", true, "Reset", true, false, false);
    EXPECT_EQ(view.state->text(), "touched");
    view.update(zozed, "Pause", "Focus 24:09", true, "Reset", true, false, false);
    EXPECT_EQ(view.state->text(), "Focus 24:09");
}

TEST(QuickActionsView, ValuesThatWouldJoinToTheSameTextStillCountAsNew) {
    QuickActionsView view;
    view.update(zozed, "a|b", "c", false, std::nullopt, false, false, false);
    EXPECT_EQ(view.primary->text(), "a|b");
    EXPECT_EQ(view.state->text(), "c");
    // Joined with a bar, both updates would give "a|b|c" and this one would be skipped as equal.
    // The values have to be compared one by one.
    view.update(zozed, "a", "b|c", false, std::nullopt, false, false, false);
    EXPECT_EQ(view.primary->text(), "a");
    EXPECT_EQ(view.state->text(), "b|c");
}

TEST(QuickActionsView, ChoosesThePaletteByCharacterAndTakesAPacksAccent) {
    QuickActionsView view;
    view.update(vida, "Begin", "At your pace", false, "End", false, false, false);
    EXPECT_EQ(view.dialoguePalette(), DialoguePalette::vida);
    // Buttons hold a dialogue palette of their own, while the labels take their colour through
    // Qt's QPalette. A change of character has to reach both.
    EXPECT_EQ(view.secondary->dialoguePalette(), DialoguePalette::vida);
    EXPECT_EQ(view.name->palette().color(QPalette::WindowText), DialoguePainting::color(DialoguePalette::vida.ink));
    EXPECT_EQ(view.state->palette().color(QPalette::WindowText),
              DialoguePainting::color(DialoguePalette::vida.ink, 0.82));

    view.update(orlek, "Talk", "Here to help", false, "Type", true, false, false);
    EXPECT_EQ(view.dialoguePalette(), DialoguePalette::intern);
    EXPECT_EQ(view.primary->symbol(), DialogueButton::Symbol::conversation);

    view.update(timerPack, "Start focus", "Ready", false, "Reset", false, false, false);
    // A pack has no palette of its own: it takes the focus light's and replaces just the accent,
    // so ink and paper stay the same.
    DialoguePalette expected = DialoguePalette::zozed;
    expected.accent = timerPack.accent;
    EXPECT_EQ(view.dialoguePalette(), expected);
    EXPECT_EQ(view.close->dialoguePalette(), expected);
    EXPECT_EQ(view.name->text(), "Tomato");
}

TEST(QuickActionsView, PrimaryGlyphFollowsTheRunningFlag) {
    QuickActionsView view;
    view.update(zozed, "Start focus", "Ready", false, "Reset", false, false, false);
    EXPECT_EQ(view.primary->symbol(), DialogueButton::Symbol::play);
    view.update(zozed, "Pause", "Focus 25:00", true, "Reset", true, false, false);
    EXPECT_EQ(view.primary->symbol(), DialogueButton::Symbol::pause);
    // The argument after the secondary title turned from false to true, which enables the button.
    EXPECT_TRUE(view.secondary->isEnabled());
    EXPECT_EQ(view.secondary->text(), "Reset");
}

TEST(QuickActionsView, APackWithoutTimerOrAbilityHasNoSettingsButtonAndNoGlyph) {
    QuickActionsView view;
    // The primary button already carries the title Settings for this pack, and the separate
    // settings button is left out.
    view.update(plainPack, "Settings", "Keeps you company", false, std::nullopt, false, false, false);
    EXPECT_TRUE(view.settings->isHidden());
    EXPECT_EQ(view.primary->symbol(), DialogueButton::Symbol::none);
    // The loop lists the buttons in the order primary, secondary, settings, close, and skips the
    // ones that are hidden or disabled.
    EXPECT_EQ(view.keyLoop(), (std::vector<DialogueButton*>{view.primary, view.close}));

    // The snake has a primary action of its own: its settings button stays.
    view.update(plainPack, "Play", "Hungry", false, std::nullopt, false, true, false);
    // The seventh argument is true here. With it the same pack, still without a timer, gets both
    // the settings button and the play glyph.
    EXPECT_FALSE(view.settings->isHidden());
    EXPECT_EQ(view.primary->symbol(), DialogueButton::Symbol::play);
    EXPECT_EQ(view.keyLoop(), (std::vector<DialogueButton*>{view.primary, view.settings, view.close}));

    // Built-in characters always show it; a disabled secondary is left out of the loop.
    view.update(zozed, "Start focus", "Ready", false, "Reset", false, false, false);
    EXPECT_EQ(view.keyLoop(), (std::vector<DialogueButton*>{view.primary, view.settings, view.close}));
    view.update(zozed, "Pause", "Focus", true, "Reset", true, false, false);
    EXPECT_EQ(view.keyLoop(), (std::vector<DialogueButton*>{view.primary, view.secondary, view.settings, view.close}));
}

TEST(QuickActionsView, TheTutorialAsksToStartAndThenToClose) {
    QuickActionsView view;
    // The whole line: what the label holds, or its tip when it is cut to fit.
    const auto says = [&] {
        return (view.state->toolTip().isEmpty() ? view.state->text() : view.state->toolTip()).toStdString();
    };
    // The eighth argument is the tutorial flag. It replaces the status "Ready" with a line that
    // begins with the primary title, so another title gives another line.
    view.update(zozed, "Start focus", "Ready", false, "Reset", false, false, true);
    EXPECT_EQ(says(), "Start focus. I\u2019ll count down.");
    EXPECT_EQ(view.settings->text(), "Skip");
    // With the running flag set, the tutorial changes to its second line, and the status passed in
    // still does not show.
    view.update(zozed, "Pause", "Focus 24:59", true, "Reset", true, false, true);
    EXPECT_EQ(says(), "I\u2019m counting. Close when ready.");
    // Just the tutorial flag differs from the update before, so the check that skips equal updates
    // has to include it.
    view.update(zozed, "Pause", "Focus 24:59", true, "Reset", true, false, false);
    EXPECT_EQ(view.state->text(), "Focus 24:59");
    EXPECT_EQ(view.settings->text(), "Settings");
}

TEST(QuickActionsView, AProblemsReasonReadsWholeOnOneLineOrTwoAndAnyOtherStateOnOne) {
    // The shot name labels a failure and names the screenshot. The tutorial flag outranks the
    // problem flag: with both set, the tutorial's line is the one expected.
    struct Row {
        const char* shot;
        Character character;
        std::string title, status;
        bool running, tutorial, problem;
        /// What the line reads, in full.
        std::string reads;
        /// 0: a tutorial line, on one line of 178 when it fits, else read whole in a problem's room.
        int lines;
        /// Shown whole; else cut with an ellipsis, the whole as its tip.
        bool whole = true;
    };
    const std::string lightUnread = "Can\u2019t read focus-timer.json: Permission denied";
    const std::vector<Row> rows{
        {"ready", zozed, "Start focus", "Ready for focus", false, false, false, "Ready for focus", 1},
        {"light-unread", zozed, "Start focus", lightUnread, false, false, true, lightUnread, 2},
        {"pack-unread", timerPack, "Start focus", lightUnread, false, false, true, lightUnread, 2},
        {"vida-unread", vida, "Begin", "Can\u2019t read breathing-session.json: Permission denied", false, false, true,
         "Can\u2019t read breathing-session.json: Permission denied", 2},
        {"light-unsaved", zozed, "Pause", "Can\u2019t save focus-timer.json: No space left on device", true, false,
         true, "Can\u2019t save focus-timer.json: No space left on device", 2},
        // Too long for 178 points at the desktop's font here: the tutorial's own line reads whole all the same.
        {"tutorial-counting", zozed, "Pause", "Focus 24:59", true, true, false, "I\u2019m counting. Close when ready.",
         0},
        // The tutorial's own line stands in for the problem, and it is none.
        {"tutorial-unread", zozed, "Start focus", lightUnread, false, true, true, "Start focus. I\u2019ll count down.",
         0},
        {"tutorial-long-title", timerPack, "Start the long focus", "Ready", false, true, false,
         "Start the long focus. I\u2019ll count down.", 0},
    };
    const QString breaks = QStringLiteral("\n ");
    // Drops line breaks and spaces from both texts before comparing, because a wrapped line may
    // have a break where the original has a space. What remains shows that no other character was
    // lost or added.
    const auto compact = [&](QString text) {
        for (const QChar c : breaks)
            text.remove(c);
        return text;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shot);
        // A new view for each row, so no row depends on what an earlier one left behind.
        QuickActionsView view;
        view.update(row.character, row.title, row.status, row.running, "Reset", true, false, row.tutorial, row.problem);
        const QLabel& state = *view.state;
        const QString shown = state.text();
        const QString reads = QString::fromStdString(row.reads);
        // Measures with the label's own font, so the expectations for the tutorial lines follow
        // whatever font the desktop supplies.
        const QFontMetricsF metrics(state.font());
        const double length = metrics.horizontalAdvance(reads);
        // A problem's reason, or a tutorial line longer than the usual line, has the room to the bubble's edge.
        const bool wide = row.tutorial ? length > 178 : row.problem;
        // Rows with a fixed count use it; tutorial rows depend on the measured length. At 170
        // points the line fits the usual 178, at 185 it takes one line of the wider 192, and at
        // 200 it needs two.
        const int expectedLines = row.lines > 0 ? row.lines : wide && length > 192 ? 2 : 1;
        if (row.whole) {
            // Every character of the text is there, broken into lines only.
            EXPECT_EQ(compact(shown), compact(reads));
            EXPECT_FALSE(shown.contains(QChar(0x2026)));
            EXPECT_TRUE(state.toolTip().isEmpty());
        } else {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
            EXPECT_TRUE(reads.startsWith(shown.chopped(1)));
            EXPECT_EQ(state.toolTip(), reads);
        }
        const QStringList lines = shown.split(QChar('\n'));
        EXPECT_EQ(lines.size(), expectedLines);
        // Each line fits the label's width and all of them its height, at the label's own font.
        const QRect room = state.contentsRect();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), room.width()) << line.toStdString();
        // Line spacing can be fractional while the label's height is a whole number, so half a
        // point is allowed for rounding.
        EXPECT_LE(metrics.lineSpacing() * static_cast<double>(lines.size()), room.height() + 0.5);
        if (expectedLines == 1) {
            EXPECT_EQ(state.geometry(), up(20, 99, wide ? 192 : 178, 18));
            EXPECT_EQ(view.primary->geometry(), up(18, 53, 196, 38));
        } else {
            // Two lines take the wide room, and the primary button gives up 4 points of its
            // height, from 38 to 34.
            EXPECT_EQ(state.width(), 192);
            EXPECT_EQ(view.primary->height(), 34);
        }
        // Clear of the name, the close button and the primary button, inside the bubble's face.
        EXPECT_FALSE(state.geometry().intersects(view.name->geometry()));
        EXPECT_FALSE(state.geometry().intersects(view.close->geometry()));
        EXPECT_FALSE(state.geometry().intersects(view.primary->geometry()));
        // The bubble is kept with y up, so it is flipped before it is compared with a Qt geometry:
        // (4, 7, 224, 148) has its top at 160 - 155 = 5.
        EXPECT_TRUE(DialoguePainting::flipped(view.bubble(), view.height()).contains(state.geometry()));
        // Pictures are written just when the variable names a folder. The result of saving is
        // ignored, so a folder that does not exist fails no test.
        if (const char* folder = std::getenv("QUILLABODE_TEST_SHOTS"))
            view.grab().save(QString::fromLocal8Bit(folder) + "/quick-actions-state-" + row.shot + ".png");
    }
}

TEST(QuickActionsView, ALongStateThatIsNoProblemKeepsItsOneLineAndEndsInAnEllipsis) {
    // A pack's own words; the same words as a problem's reason take two lines to read whole.
    const std::string status = "Keeps an eye on the kettle while you work";
    QuickActionsView view;
    // The problem argument is left at its default here, which holds the state to one line of 178
    // points however long it is.
    view.update(plainPack, "Settings", status, false, std::nullopt, false, false, false);
    EXPECT_EQ(view.state->geometry(), up(20, 99, 178, 18));
    EXPECT_EQ(view.primary->geometry(), up(18, 53, 196, 38));
    const QString shown = view.state->text();
    EXPECT_FALSE(shown.contains(QChar('\n')));
    // U+2026 is the single ellipsis character. The width measured next includes it, so the cut
    // must leave room for it.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetricsF(view.state->font()).horizontalAdvance(shown), view.state->contentsRect().width());
    EXPECT_EQ(view.state->toolTip().toStdString(), status);
    if (const char* folder = std::getenv("QUILLABODE_TEST_SHOTS"))
        view.grab().save(QString::fromLocal8Bit(folder) + "/quick-actions-state-long-role.png");

    // The words are the same and just the problem flag is new, so this too must count as a changed
    // update. The state then wraps, and the tip left by the cut version has to go.
    view.update(plainPack, "Settings", status, false, std::nullopt, false, false, false, true);
    EXPECT_EQ(view.state->text().count(QChar('\n')), 1);
    EXPECT_FALSE(view.state->text().contains(QChar(0x2026)));
    EXPECT_TRUE(view.state->toolTip().isEmpty());
    EXPECT_EQ(view.state->width(), 192);
    EXPECT_EQ(view.primary->height(), 34);
}

TEST(QuickActionsView, AStateTooLongForTwoLinesEndsInAnEllipsisWithTheWholeAsItsTip) {
    QuickActionsView view;
    const std::string status = "Can\u2019t read breathing-session.json: Too many levels of symbolic links";
    view.update(vida, "Begin", status, false, "End", false, false, false, true);
    const QString shown = view.state->text();
    // Even a problem's reason stops at two lines: one break, and the ellipsis at the end of the
    // second.
    EXPECT_EQ(shown.count(QChar('\n')), 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(view.state->toolTip().toStdString(), status);
    const QFontMetricsF metrics(view.state->font());
    for (const QString& line : shown.split(QChar('\n')))
        EXPECT_LE(metrics.horizontalAdvance(line), view.state->contentsRect().width());
    // A text that fits has no tip.
    view.update(vida, "Begin", "At your pace", false, "End", false, false, false);
    // The tip is cleared when a fitting text follows a cut one; otherwise hovering would still
    // show the old reason.
    EXPECT_TRUE(view.state->toolTip().isEmpty());
}

TEST(QuickActionsView, ButtonsCallTheirCallbacks) {
    QuickActionsView view;
    std::vector<std::string> calls;
    view.primary->click(); // nothing set: nothing happens
    // The callbacks are assigned after the view was built, so the buttons must look them up at the
    // moment of the click.
    view.onPrimary = [&] { calls.push_back("primary"); };
    view.onSecondary = [&] { calls.push_back("secondary"); };
    view.onSettings = [&] { calls.push_back("settings"); };
    view.onClose = [&] { calls.push_back("close"); };
    view.primary->click();
    // Qt ignores click() on a disabled button, so this also relies on the secondary button being
    // enabled before any update.
    view.secondary->click();
    view.settings->click();
    view.close->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"primary", "secondary", "settings", "close"}));
}

TEST(QuickActionsPanel, IsAKeyTakingPanelWithBothContents) {
    QuickActionsPanel panel;
    EXPECT_TRUE(panel.canBecomeKey());
    EXPECT_EQ(panel.windowTitle(), "Character quick actions");
    EXPECT_EQ(panel.size(), QSize(246, 160));
    // Both contents exist from the start and one is hidden. The panel has not been shown yet, so
    // the test asks for isHidden rather than visibility.
    EXPECT_FALSE(panel.controls->isHidden());
    EXPECT_TRUE(panel.dodiContent->isHidden());

    panel.showDodiContent(true);
    EXPECT_TRUE(panel.controls->isHidden());
    EXPECT_TRUE(panel.showsDodiContent());
    // Both contents follow the panel's size.
    panel.setFrame(Rect(100, 100, 272, 228));
    // The hidden content is resized along with the shown one, so switching between them needs no
    // new layout.
    EXPECT_EQ(panel.dodiContent->size(), QSize(272, 228));
    EXPECT_EQ(panel.controls->size(), QSize(272, 228));
}

TEST(QuickActionsPanel, PositionsThePointerOnBothContents) {
    QuickActionsPanel panel;
    // One call sets side and height on both contents, whichever is showing, so the pointer stays
    // in place after a switch.
    panel.positionPointer(true, 40);
    EXPECT_TRUE(panel.controls->pointerOnLeft());
    EXPECT_EQ(panel.controls->pointerY(), 40);
    EXPECT_TRUE(panel.dodiContent->pointerOnLeft);
    EXPECT_EQ(panel.dodiContent->pointerY, 40);
}

TEST(QuickActionsPanel, TheUsageContentsButtonsReachTheControlsCallbacks) {
    QuickActionsPanel panel;
    std::vector<std::string> calls;
    // The usage content's settings and close buttons have no callbacks of their own to set here:
    // the panel passes them on to the controls' callbacks, even those assigned after it was built.
    panel.controls->onSettings = [&] { calls.push_back("settings"); };
    panel.controls->onClose = [&] { calls.push_back("close"); };
    // The sessions button has a callback on the panel itself, which receives the button as the
    // anchor.
    panel.onDodiSessions = [&](QWidget* anchor) {
        calls.push_back(anchor == panel.dodiContent->sessions ? "sessions from its button" : "sessions");
    };
    // click() works on widgets that are not shown, so the usage content need not be switched in
    // first.
    panel.dodiContent->settings->click();
    panel.dodiContent->sessions->click();
    panel.dodiContent->close->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"settings", "sessions from its button", "close"}));
}

TEST(QuickActionsPanel, EscapeClosesAndLosingTheKeyboardDismisses) {
    QuickActionsPanel panel;
    int closes = 0, dismissals = 0;
    panel.controls->onClose = [&] { ++closes; };
    panel.onDismiss = [&] { ++dismissals; };
    panel.setFrame(Rect(100, 100, 246, 160));
    panel.makeKeyAndOrderFront();
    // Window activation is asynchronous. Without this wait the panel might not be active yet, and
    // the focus check and the later loss of focus would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    EXPECT_TRUE(panel.isKeyWindow());
    panel.focusContent();
    EXPECT_TRUE(panel.controls->primary->hasFocus());

    // The key is sent to the focused primary button but ends in the controls' onClose. The
    // callback here just counts, so the panel stays open for the next step.
    QTest::keyClick(panel.controls->primary, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    // Escape asks to close and does not count as a dismissal; the two callbacks stay separate.
    EXPECT_EQ(dismissals, 0);

    QWidget other;
    other.show();
    // Activating another window takes the keyboard from the panel, which is what triggers the
    // dismissal. This wait is needed for the same reason as the first.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(panel.isKeyWindow());
    EXPECT_EQ(dismissals, 1);
    // Losing the keyboard just reports through onDismiss. The panel does not hide itself; that is
    // left to whoever set the callback.
    EXPECT_TRUE(panel.isVisible());
}
