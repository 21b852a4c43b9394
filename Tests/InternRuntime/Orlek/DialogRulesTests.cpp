/*
 * Checks the dialog box as rules over a DialogState: what it shows, where its parts lie, and what
 * a press or a key does. The state holds the mode, the pages and how much of the current page is
 * revealed. layoutFor turns it and a size into rectangles, and pressAt tests a point against
 * those, while syncActions and keyAction need no layout. Layout coordinates grow downwards, so a
 * greater y is lower in the box. A layout reflects the state it was made from, so a test that
 * changes the state asks for a new one.
 */
#include "Orlek/DialogRules.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::orlek;
using Mode = DialogState::Mode;

namespace {

// Builds a state with one page, either fully revealed or not at all. The page is set before
// `revealed`, because pageLength() measures the current page. Passing false matters only when the
// page has text: an empty page has length 0 and counts as complete.
DialogState withPage(std::string page, Mode mode = Mode::text, bool complete = true) {
    DialogState state;
    state.mode = mode;
    state.pages = {std::move(page)};
    state.revealed = complete ? state.pageLength() : 0;
    return state;
}

} // namespace

// An empty page has nothing left to reveal, so it is complete from the start. The five false
// values hide the mic, type, continue, yes and no controls; the close button is not among them.
TEST(DialogRules, ANewBoxHasOneEmptyPageAndOnlyItsCloseButton) {
    const DialogState state;
    EXPECT_EQ(state.pages, std::vector<std::string>{""});
    EXPECT_TRUE(state.pageComplete());
    EXPECT_EQ(syncActions(state),
              (DialogActions{"", "Microphone", "Start listening", false, false, false, false, false}));
}

TEST(DialogRules, APageOutsideTheListReadsAsTheEmptyPage) {
    DialogState state = withPage("one\ntwo");
    // With one page, index 1 is the first past the end. The empty page still counts as one line,
    // not zero.
    for (int page : {-1, 1, 7}) {
        state.page = page;
        EXPECT_EQ(state.currentPage(), "");
        EXPECT_EQ(state.pageLines(), 1);
        EXPECT_EQ(syncActions(state).accessibilityValue, "");
    }
}

TEST(DialogRules, TheBoxLeavesRoomForTheTailOnItsSide) {
    DialogLayout layout;
    // The box keeps its width of 448 and moves by 13, from x 4 to 17, when the tail changes sides.
    // Either way the tip stands 13 points outside the box: 465 against the right edge at 452, or 4
    // against the left edge at 17.
    EXPECT_EQ(layout.box(), Rect(4, 4, 448, 192));
    EXPECT_EQ(layout.tailOuter(100)[1], (Point{470 - 5, 100}));
    layout.pointerOnLeft = true;
    EXPECT_EQ(layout.box(), Rect(17, 4, 448, 192));
    EXPECT_EQ(layout.tailOuter(100)[1], (Point{4, 100}));
    // The tip keeps 18 points from the box's top and bottom edges.
    EXPECT_EQ(layout.tailOuter(1000)[1].y, 4 + 18);
    // The argument is measured upwards while the result grows downwards: 1000 ends near the top at
    // 22 and -50 near the bottom at 178. The value 100 does not show this, being the middle of the
    // box.
    EXPECT_EQ(layout.tailOuter(-50)[1].y, 196 - 18);
}

TEST(DialogRules, TheChoiceLabelsStandUnderThePageLines) {
    struct Case {
        std::string page;
        bool left;
        Rect yes;
        Rect no;
    };
    // Each line takes 25 points: one line puts the labels at y 53 and three put them at 103.
    // Trailing line breaks count, so the last page has three lines like the first, and the empty
    // page has one. A pointer on the left moves both labels by the same 13 points as the box.
    for (const auto& c : {Case{"a\nb\nc", false, Rect(34, 103, 90, 25), Rect(146, 103, 80, 25)},
                          Case{"", false, Rect(34, 53, 90, 25), Rect(146, 53, 80, 25)},
                          Case{"a\nb\nc", true, Rect(47, 103, 90, 25), Rect(159, 103, 80, 25)},
                          Case{"a\n\n", false, Rect(34, 103, 90, 25), Rect(146, 103, 80, 25)}}) {
        DialogState state = withPage(c.page);
        state.pointerOnLeft = c.left;
        const DialogLayout layout = layoutFor(state, 470, 200);
        EXPECT_EQ(layout.yesRect(), c.yes) << c.page;
        EXPECT_EQ(layout.noRect(), c.no) << c.page;
        // The negative inset makes the frame 3 points larger than the label on every side.
        EXPECT_EQ(layout.yesFrame(), c.yes.insetBy(-3, -3));
    }
}

TEST(DialogRules, ControlFramesFollowTheModeAndTheInputRow) {
    DialogState state;
    DialogLayout layout = layoutFor(state, 470, 200);
    EXPECT_EQ(layout.micRect(), Rect(372, 151, 58, 27));
    // This is micRect grown by 2 points on every side.
    EXPECT_EQ(layout.micFrame(), Rect(370, 149, 62, 31));
    EXPECT_EQ(layout.inputFrame(), Rect(44, 151, 320, 27));
    EXPECT_EQ(layout.closeFrame(), Rect(414, 10, 30, 30));
    EXPECT_EQ(layout.continueFrame(), Rect(406, 152, 32, 32));
    EXPECT_EQ(layout.arrow()[2], (Point{423, 174}));
    state.showInput = true;
    layout = layoutFor(state, 470, 200);
    // The input row pushes the continue frame up by 27 points and the arrow's point by 39. The
    // point stays inside its frame: 135 lies between 125 and 157.
    EXPECT_EQ(layout.continueFrame(), Rect(406, 125, 32, 32));
    EXPECT_EQ(layout.arrow()[2], (Point{423, 135}));
    // Listening moves the mic to the upper right even though the input row is still on. The type
    // control stands under it with a gap of 3: 18 + 28 + 3 = 49.
    state.mode = Mode::listening;
    layout = layoutFor(state, 470, 200);
    EXPECT_EQ(layout.micFrame(), Rect(362, 18, 68, 28));
    EXPECT_EQ(layout.typeFrame(), Rect(362, 49, 68, 28));
}

TEST(DialogRules, SteppedRectangleHasTwelveCornersWithSquareNotches) {
    const auto corners = stepped(Rect(0, 0, 100, 50), 5);
    // Three points describe each corner, listed in drawing order along the top and then down the
    // right side, and the comparison depends on that order. The last point, (5, 5), is the inner
    // corner of the notch beside which the path began.
    const std::array<Point, 12> expected{Point{5, 0},    Point{95, 0},  Point{95, 5},  Point{100, 5},
                                         Point{100, 45}, Point{95, 45}, Point{95, 50}, Point{5, 50},
                                         Point{5, 45},   Point{0, 45},  Point{0, 5},   Point{5, 5}};
    EXPECT_EQ(corners, expected);
}

TEST(DialogRules, MeterCellsAndThinkingDots) {
    // The count is level * 16 rounded up and kept within 0 to 16, so the faintest sound lights a
    // cell: 0.0001 gives 1, and 0.5001 * 16 = 8.0016 gives 9.
    for (const auto& [level, lit] :
         std::vector<std::pair<double, int>>{{0, 0}, {0.0001, 1}, {0.5, 8}, {0.5001, 9}, {1, 16}, {2, 16}, {-1, 0}})
        EXPECT_EQ(litMeterCells(level), lit) << level;
    // The text is padded to three characters and repeats after four steps. A negative step has to
    // wrap as well: -1 reads like step 3, whereas a plain % in C++ would leave -1.
    EXPECT_EQ(thinkingText(0), "   ");
    EXPECT_EQ(thinkingText(1), ".  ");
    EXPECT_EQ(thinkingText(3), "...");
    EXPECT_EQ(thinkingText(4), "   ");
    EXPECT_EQ(thinkingText(-1), "...");
}

TEST(DialogRules, ActionsByModeArrowInputAndPageCompletion) {
    struct Case {
        Mode mode;
        bool arrow;
        bool input;
        bool complete;
        bool mic, type, cont, yesNo;
        std::string value;
    };
    // Together the rows show that the mic needs listening or the input row, type needs listening,
    // continue needs text mode, the arrow and a complete page, and yes and no need a complete
    // choice. The value is the whole page text even before it is revealed, but listening and
    // thinking put the name of the mode in its place.
    const std::vector<Case> cases{
        {Mode::text, false, false, true, false, false, false, false, "Hi"},
        {Mode::text, true, false, true, false, false, true, false, "Hi"},
        {Mode::text, true, false, false, false, false, false, false, "Hi"},
        {Mode::text, true, true, true, true, false, true, false, "Hi"},
        {Mode::choice, true, false, true, false, false, false, true, "Hi"},
        {Mode::choice, false, false, false, false, false, false, false, "Hi"},
        {Mode::listening, false, false, true, true, true, false, false, "Listening"},
        {Mode::thinking, false, false, true, false, false, false, false, "Thinking"},
        {Mode::thinking, false, true, true, true, false, false, false, "Thinking"},
    };
    for (const auto& c : cases) {
        DialogState state = withPage("Hi", c.mode, c.complete);
        state.showArrow = c.arrow;
        state.showInput = c.input;
        const DialogActions actions = syncActions(state);
        // The rows have no names, so a failure prints the inputs of its row instead.
        SCOPED_TRACE(::testing::Message() << int(c.mode) << c.arrow << c.input << c.complete);
        EXPECT_EQ(actions.micVisible, c.mic);
        EXPECT_EQ(actions.typeVisible, c.type);
        EXPECT_EQ(actions.continueVisible, c.cont);
        EXPECT_EQ(actions.yesVisible, c.yesNo);
        EXPECT_EQ(actions.noVisible, c.yesNo);
        EXPECT_EQ(actions.accessibilityValue, c.value);
        EXPECT_EQ(actions.micLabel, c.mode == Mode::listening ? "Stop listening" : "Microphone");
    }
}

TEST(DialogRules, APressOnTheBoxFollowsTheFirstRuleThatApplies) {
    // Several points lie just outside the drawn controls to show that the press areas are larger:
    // (367, 146) is 5 left of and 5 above the mic, and (30, 50) is 4 left of and 3 above YES. The
    // input row starts at y 146, one point below a press that still advances. A press on YES
    // before the page is complete advances, since the answer is not offered yet.
    struct Case {
        const char* name;
        Mode mode;
        bool input;
        bool complete;
        Point at;
        DialogPress press;
    };
    // One line: YES at (34, 53, 90, 25), NO at (146, 53, 80, 25); MIC at (372, 151, 58, 27).
    const std::vector<Case> cases{
        {"mic grown by 6", Mode::text, true, true, {367, 146}, DialogPress::mic},
        {"mic without the input row", Mode::text, false, true, {380, 160}, DialogPress::advance},
        {"yes", Mode::choice, false, true, {30, 50}, DialogPress::yes},
        {"no", Mode::choice, false, true, {230, 80}, DialogPress::no},
        {"yes while typing", Mode::choice, false, false, {40, 60}, DialogPress::advance},
        {"choice miss", Mode::choice, false, true, {300, 60}, DialogPress::advance},
        {"choice miss in the input row", Mode::choice, true, true, {100, 150}, DialogPress::focusInput},
        {"mic beats yes", Mode::choice, true, true, {380, 160}, DialogPress::mic},
        {"type", Mode::listening, false, true, {360, 50}, DialogPress::type},
        {"listening elsewhere", Mode::listening, false, true, {40, 40}, DialogPress::mic},
        {"input row line", Mode::text, true, true, {40, 146}, DialogPress::focusInput},
        {"above the input row", Mode::text, true, true, {40, 145}, DialogPress::advance},
        {"text", Mode::text, false, true, {40, 40}, DialogPress::advance},
    };
    for (const auto& c : cases) {
        DialogState state = withPage("Hello", c.mode, c.complete);
        state.showInput = c.input;
        // The layout must come from the same state as the press, as the input row and the page's
        // lines decide where the controls are.
        EXPECT_EQ(pressAt(state, layoutFor(state, 470, 200), c.at), c.press) << c.name;
    }
}

TEST(DialogRules, KeysChooseAdvanceFlipCloseOrGoToTheInputRow) {
    using K = DialogKey;
    using A = DialogKeyAction;
    struct Case {
        const char* name;
        Mode mode;
        bool complete;
        bool input;
        bool choiceYes;
        K key;
        const char* characters;
        bool commandOrControl;
        A action;
    };
    // Return answers a choice once its page is complete and advances before that, while y and n,
    // in either case, answer at once. A choice takes its letters before the input row does, so y
    // is not typed there. Other characters go to the input row when it shows and neither command
    // nor control is held.
    const std::vector<Case> cases{
        {"return while typing a choice", Mode::choice, false, false, true, K::returnKey, "\r", false, A::advance},
        {"return on a complete choice", Mode::choice, true, false, true, K::returnKey, "\r", false, A::chooseYes},
        {"space with NO selected", Mode::choice, true, false, false, K::space, " ", false, A::chooseNo},
        {"enter in text", Mode::text, true, false, true, K::enter, "\r", false, A::advance},
        {"y while typing", Mode::choice, false, false, true, K::other, "y", false, A::chooseYes},
        {"N while typing", Mode::choice, false, false, true, K::other, "N", false, A::chooseNo},
        {"y in text mode", Mode::text, true, false, true, K::other, "y", false, A::pass},
        {"tab in a choice", Mode::choice, true, false, true, K::tab, "\t", false, A::flip},
        {"left in a choice", Mode::choice, false, false, true, K::left, "", false, A::flip},
        {"tab in text", Mode::text, true, false, true, K::tab, "\t", false, A::pass},
        {"escape", Mode::listening, true, false, true, K::escape, "", false, A::escape},
        {"a letter with the input row", Mode::text, true, true, true, K::other, "h", false, A::redirectToInput},
        {"control and a letter", Mode::text, true, true, true, K::other, "h", true, A::pass},
        {"a letter without the input row", Mode::text, true, false, true, K::other, "h", false, A::pass},
        {"y in a choice with the input row", Mode::choice, true, true, true, K::other, "y", false, A::chooseYes},
        {"a key without characters", Mode::text, true, true, true, K::other, "", false, A::pass},
    };
    for (const auto& c : cases) {
        DialogState state = withPage("Go?", c.mode, c.complete);
        state.showInput = c.input;
        state.choiceYes = c.choiceYes;
        EXPECT_EQ(keyAction(state, c.key, c.characters, c.commandOrControl), c.action) << c.name;
    }
}

TEST(DialogRules, CharactersPerLineAreNeverBelowTwelve) {
    // Some of the width is taken off first, as 448 / 12 alone would give 37. Very wide characters,
    // a narrow box and a character width of zero all end at 12.
    EXPECT_EQ(charsPerLine(448, 12), 30);
    EXPECT_EQ(charsPerLine(448, 1000), 12);
    EXPECT_EQ(charsPerLine(50, 5), 12);
    EXPECT_EQ(charsPerLine(448, 0), 12);
}

TEST(DialogRules, BoxHeightsFollowTheMostLinesOfAnyPage) {
    // The flag adds one line, which takes this box from 119 to 144, a step of 25. By the same step
    // a single line would come to 69, so the 94 below is a least height.
    EXPECT_EQ(linesForPages({"a\n\nb"}, false), 3);
    EXPECT_EQ(boxHeight(linesForPages({"a\n\nb"}, false)), 119);
    EXPECT_EQ(boxHeight(linesForPages({"a\n\nb"}, true)), 144);
    EXPECT_EQ(linesForPages({}, false), 1);
    EXPECT_EQ(boxHeight(1), 94);
    EXPECT_EQ(linesForPages({"one", "two\n"}, false), 2);
    // The second argument adds 39 to the 94, the same distance the arrow moves up for the input
    // row.
    EXPECT_EQ(boxHeight(1, true), 133);
}

TEST(DialogRules, RevealedTextCountsUserPerceivedCharacters) {
    // The e with its combining accent counts as one character, and so does the line break, which
    // makes six. A hex escape runs on through any hex digits that follow, so a letter from a to f
    // must not stand directly after one in this literal.
    DialogState state = withPage("e\xCC\x81t\xC3\xA9\nok", Mode::text, false); // "e" + combining acute, "té"
    EXPECT_EQ(state.pageLength(), 6);
    state.revealed = 1;
    EXPECT_EQ(state.revealedLines(), std::vector<std::string>{"e\xCC\x81"});
    // The fourth character is the line break, so a second line exists although none of its text is
    // revealed.
    state.revealed = 4;
    EXPECT_EQ(state.revealedLines(), (std::vector<std::string>{"e\xCC\x81t\xC3\xA9", ""}));
}
