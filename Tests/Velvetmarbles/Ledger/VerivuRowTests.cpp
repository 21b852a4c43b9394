/*
 * Checks a list row widget and a small pixel font through what can be seen from outside: heights,
 * recorded callbacks, focus, accessibility data and painted pixels. Most row tests build a RowRig,
 * send it synthetic mouse or key events, and compare the calls vector with the exact sequence
 * expected, clearing it first when setup has already reported something. The height rules are also
 * tested without a widget, through a static measuring function fed with invented line counts. The
 * font tests paint onto a transparent image and count what was lit. The rows are real widgets, so
 * a QApplication must exist before these tests run.
 */
#include "Ledger/PixelDigits.hpp"
#include "Ledger/VerivuRow.hpp"
#include "Ledger/VerivuTextEdit.hpp"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

using namespace quillabode;
using Kind = VerivuItem::Kind;

namespace {

// Builds an item with a fresh random id and a fixed day. Tests that need a carried item pass
// 2026-12-13, one day before that fixed day, which is the case the accessibility labels word as
// "from yesterday".
VerivuItem item(std::string text, Kind kind = Kind::task, bool done = false,
                std::optional<std::string> carriedFrom = std::nullopt) {
    VerivuItem made;
    made.id = UUID::random();
    made.text = std::move(text);
    made.kind = kind;
    made.done = done;
    made.day = "2026-12-14";
    made.carriedFrom = std::move(carriedFrom);
    return made;
}

/// A row in a window of its own, with every callback recorded.
struct RowRig {
    QWidget window;
    // The window is the parent of both row and next and deletes them, so these plain pointers are
    // valid only as long as the rig lives.
    VerivuRow* row;
    QWidget* next;
    std::vector<std::string> calls;

    // The callbacks capture this, so a rig has to stay where it was built. They are attached after
    // the row is constructed and sized, which leaves calls holding only what happens from then on.
    explicit RowRig(VerivuItem shown, bool faded = false) {
        window.resize(300, 200);
        row = new VerivuRow(std::move(shown), DialoguePalette::zozed, faded, &window);
        next = new QWidget(&window);
        next->setFocusPolicy(Qt::StrongFocus);
        row->setGeometry(0, 0, 286, int(row->height(286)));
        // Puts next directly after the row in the focus chain, which gives the plain Down key a
        // known place to land.
        QWidget::setTabOrder(row, next);
        row->onToggle = [this] { calls.push_back("toggle"); };
        row->onEdit = [this](const QString& text) { calls.push_back("edit:" + text.toStdString()); };
        row->onDelete = [this] { calls.push_back("delete"); };
        row->onMove = [this](int step) { calls.push_back("move:" + std::to_string(step)); };
        row->onResize = [this] { calls.push_back("resize"); };
        window.show();
    }
    // Sends the enter event straight to the row, so hovering does not depend on where the real
    // pointer is.
    void hover() {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(row, &enter);
    }
};

} // namespace

TEST(VerivuRow, HeightsFollowTheLineCountAndTheTag) {
    struct Case {
        const char* name;
        VerivuItem shown;
        // Lists only the widths at which the text may be measured. An empty map means the height
        // must be found without measuring at all, as for empty text or while editing.
        std::map<double, int> lines; // line count by measured width
        bool editing;
        int editLines;
        // In order: the height, whether the tag sits below the text, the width the tag takes
        // beside it, and the extra height it takes below it.
        VerivuRow::Measure expected;
    };
    const double w = 286;
    // Text is measured at 286 − 50 = 236, or at 286 − 114 = 172 when a tag of 64 shares the line.
    // One line gives 32 and each further line adds 16, up to three lines, so five lines still give
    // 64. A carried text that needs two lines at 172 is measured again at 236 with the tag below:
    // one line there gives 32 + 13 = 45.
    const std::vector<Case> cases{
        {"one line", item("a"), {{w - 50, 1}}, false, 1, {32, false, 0, 0}},
        {"two lines", item("a"), {{w - 50, 2}}, false, 1, {48, false, 0, 0}},
        {"five lines are three", item("a"), {{w - 50, 5}}, false, 1, {64, false, 0, 0}},
        {"empty", item(""), {}, false, 1, {32, false, 0, 0}},
        {"carried, fits beside the tag",
         item("a", Kind::task, false, "2026-12-13"),
         {{w - 114, 1}},
         false,
         1,
         {32, false, 64, 0}},
        {"carried, tag moves below",
         item("a", Kind::task, false, "2026-12-13"),
         {{w - 114, 2}, {w - 50, 1}},
         false,
         1,
         {45, true, 0, 13}},
        {"carried but done: no tag",
         item("a", Kind::task, true, "2026-12-13"),
         {{w - 50, 1}},
         false,
         1,
         {32, false, 0, 0}},
        {"editing nine pasted lines", item("a"), {}, true, 8, {146, false, 0, 0}},
    };
    for (const auto& each : cases) {
        std::vector<double> asked;
        // An unlisted width answers 99 lines instead of stopping, and the loop below then names
        // the width. The lookup compares doubles exactly, which works because these widths are
        // whole numbers.
        const auto measured = VerivuRow::measure(each.shown, w, each.editing, each.editLines, [&](double at) {
            asked.push_back(at);
            const auto found = each.lines.find(at);
            return found == each.lines.end() ? 99 : found->second;
        });
        EXPECT_EQ(measured, each.expected) << each.name;
        for (double at : asked)
            EXPECT_TRUE(each.lines.contains(at)) << each.name << ": measured at an unexpected width " << at;
    }
}

TEST(VerivuRow, RealTextMetricsGiveTheSameSteps) {
    EXPECT_EQ(VerivuRow(item("call the bank"), DialoguePalette::zozed, false).height(286), 32);
    std::string words;
    for (int i = 0; i < 80; ++i)
        words += "word ";
    // Eighty words wrap to far more than three lines at this width, so the cap decides the height.
    // The carried row below adds 13 for its tag: 64 + 13 = 77.
    EXPECT_EQ(VerivuRow(item(words), DialoguePalette::zozed, false).height(286), 64);
    VerivuRow carried(item(words, Kind::task, false, "2026-12-13"), DialoguePalette::zozed, false);
    EXPECT_EQ(carried.height(286), 77);
    EXPECT_TRUE(carried.tagBelow());
}

TEST(VerivuRow, ClickLeftOfTheZoneTicksRightOfItFocuses) {
    RowRig rig(item("task"));
    // x = 21 is the last column that ticks and x = 22 the first that only focuses, so the two
    // clicks pin the boundary to the pixel.
    QTest::mouseClick(rig.row, Qt::LeftButton, {}, QPoint(21, 16));
    EXPECT_EQ(rig.calls, std::vector<std::string>{"toggle"});
    rig.calls.clear();
    QTest::mouseClick(rig.row, Qt::LeftButton, {}, QPoint(22, 16));
    EXPECT_TRUE(rig.calls.empty());
    // Asks the window for its focus child instead of asking the row whether it has focus, because
    // the answer then holds even if the window was never activated.
    EXPECT_EQ(rig.window.focusWidget(), rig.row);
}

TEST(VerivuRow, ANoteFocusesOnAClickAndEditsOnADoubleClick) {
    RowRig rig(item("remember", Kind::note));
    // The same x = 5 would tick a task; a note has nothing to tick, so the click only focuses.
    QTest::mouseClick(rig.row, Qt::LeftButton, {}, QPoint(5, 16));
    EXPECT_TRUE(rig.calls.empty());
    EXPECT_EQ(rig.window.focusWidget(), rig.row);
    // The editor is made at the first edit, not with every row of a long list.
    EXPECT_EQ(rig.row->editor(), nullptr);
    QTest::mouseDClick(rig.row, Qt::LeftButton, {}, QPoint(5, 16));
    EXPECT_TRUE(rig.row->isEditing());
    ASSERT_NE(rig.row->editor(), nullptr);
    EXPECT_EQ(rig.row->editor()->text(), "- remember");
    EXPECT_EQ(rig.window.focusWidget(), rig.row->editor());
}

TEST(VerivuRow, TheDeleteCrossWorksOnlyWhileShown) {
    RowRig rig(item("task"));
    // The cross covers x 266 to 282 and y 8 to 24. This point, (264, 6), lies 2 outside its corner
    // and still counts because of the margin.
    const QPoint nearCross(286 - 20 - 2, 8 - 2); // inside the 3-point margin
    EXPECT_FALSE(rig.row->showsDeleteCross());
    rig.row->setFocus();
    EXPECT_TRUE(rig.row->showsDeleteCross());
    rig.row->beginEditing();
    EXPECT_FALSE(rig.row->showsDeleteCross());
    rig.row->endEditing(false);
    // Starting and ending the edit both report a resize, which would otherwise stand before the
    // delete.
    rig.calls.clear();
    QTest::mouseClick(rig.row, Qt::LeftButton, {}, nearCross);
    EXPECT_EQ(rig.calls, std::vector<std::string>{"delete"});

    RowRig hovered(item("task"));
    hovered.hover();
    EXPECT_TRUE(hovered.row->showsDeleteCross());
    // x = 262 is 4 left of the cross, one more than the margin allows. The next click, at (284,
    // 26), is 2 past the opposite corner and hits.
    QTest::mouseClick(hovered.row, Qt::LeftButton, {}, QPoint(286 - 20 - 4, 16)); // outside the margin
    EXPECT_TRUE(hovered.calls.empty());
    QTest::mouseClick(hovered.row, Qt::LeftButton, {}, QPoint(286 - 4 + 2, 24 + 2));
    EXPECT_EQ(hovered.calls, std::vector<std::string>{"delete"});
    // Without a delete action there is no cross to click.
    hovered.row->onDelete = nullptr;
    EXPECT_FALSE(hovered.row->showsDeleteCross());
}

TEST(VerivuRow, Keys) {
    RowRig task(item("task"));
    task.row->setFocus();
    QTest::keyClick(task.row, Qt::Key_Space);
    QTest::keyClick(task.row, Qt::Key_Backspace);
    QTest::keyClick(task.row, Qt::Key_Delete);
    QTest::keyClick(task.row, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(task.row, Qt::Key_Up, Qt::AltModifier);
    // Alt with Down or Up asks for a step of 1 or -1. The row only reports the wish; both delete
    // keys likewise end in the same callback.
    EXPECT_EQ(task.calls, (std::vector<std::string>{"toggle", "delete", "delete", "move:1", "move:-1"}));
    // Down alone moves the focus on and moves nothing.
    QTest::keyClick(task.row, Qt::Key_Down);
    EXPECT_EQ(task.window.focusWidget(), task.next);
    EXPECT_EQ(task.calls.size(), 5u);

    RowRig note(item("note", Kind::note));
    note.row->setFocus();
    QTest::keyClick(note.row, Qt::Key_Space);
    // The rig does set onToggle here, so the silence comes from the kind of item and not from an
    // absent callback.
    EXPECT_TRUE(note.calls.empty());
    QTest::keyClick(note.row, Qt::Key_Return);
    EXPECT_TRUE(note.row->isEditing());
}

TEST(VerivuRow, EditingANoteKeepsItsMarkerAndEscapeLeavesWithoutACall) {
    RowRig rig(item("buy milk", Kind::note));
    rig.row->setFocus();
    QTest::keyClick(rig.row, Qt::Key_Return);
    ASSERT_TRUE(rig.row->isEditing());
    EXPECT_EQ(rig.calls, std::vector<std::string>{"resize"});
    // Return again, unchanged: the text with its marker differs from the stored text.
    QTest::keyClick(rig.row->editor(), Qt::Key_Return);
    EXPECT_FALSE(rig.row->isEditing());
    // Checks the last call, so the edit has to be reported after any resize that closing the
    // editor causes.
    EXPECT_EQ(rig.calls.back(), "edit:- buy milk");

    RowRig task(item("call"));
    task.row->beginEditing();
    // Drops the resize from opening the editor. The single resize expected after Escape is
    // therefore the one from closing it, with no edit beside it.
    task.calls.clear();
    QTest::keyClicks(task.row->editor(), " mum");
    QTest::keyClick(task.row->editor(), Qt::Key_Escape);
    EXPECT_FALSE(task.row->isEditing());
    EXPECT_EQ(task.calls, std::vector<std::string>{"resize"});
    task.row->endEditing(true); // not editing: nothing
    EXPECT_EQ(task.calls.size(), 1u);
}

TEST(VerivuRow, PastingNineLinesGivesEightEditLines) {
    RowRig rig(item("x"));
    rig.row->beginEditing();
    // Sets nine lines at once, as a paste would. The row counts eight, and its height matches the
    // editing case in the table of measured heights.
    rig.row->editor()->setPlainText("1\n2\n3\n4\n5\n6\n7\n8\n9");
    EXPECT_EQ(rig.row->editLines(), 8);
    EXPECT_EQ(rig.row->height(286), 146);
}

TEST(VerivuRow, ItemTextThatLooksLikeMarkupIsShownLiterally) {
    const std::string markup = "<b>x</b><img src=/etc/hostname>";
    RowRig rig(item(markup));
    EXPECT_EQ(rig.row->label()->textFormat(), Qt::PlainText);
    // The label's text may contain line breaks put in by the row's own wrapping, so they are
    // removed before comparing with the source.
    EXPECT_EQ(rig.row->label()->text().remove('\n').toStdString(), markup);
    EXPECT_FALSE(rig.row->label()->toolTip().contains("<b>"));
    // A Qt tooltip has no plain text mode and guesses from the content, so the text must arrive
    // there escaped.
    EXPECT_TRUE(rig.row->label()->toolTip().contains("&lt;b&gt;"));
}

TEST(VerivuRow, AssistiveTechnologiesSeeACheckBoxOrTextAndCanDelete) {
    struct Case {
        const char* name;
        VerivuItem shown;
        QAccessible::Role role;
        QString label;
        // A task reports its tick as "1" or "0", while a note has an empty value and is not
        // checkable.
        QString value;
        bool checked;
    };
    const Case cases[] = {
        {"open task", item("call the bank"), QAccessible::CheckBox, "call the bank", "0", false},
        {"done task", item("call the bank", Kind::task, true), QAccessible::CheckBox, "call the bank", "1", true},
        {"carried task", item("pay rent", Kind::task, false, "2026-12-13"), QAccessible::CheckBox,
         "pay rent, from yesterday", "0", false},
        {"note", item("remember", Kind::note), QAccessible::StaticText, "remember", "", false},
        {"carried note", item("remember", Kind::note, false, "2026-12-13"), QAccessible::StaticText,
         "remember, from yesterday", "", false},
    };
    for (const Case& c : cases) {
        RowRig rig(c.shown);
        // Qt keeps and frees the interface together with the widget, so the test must not delete
        // it.
        QAccessibleInterface* described = QAccessible::queryAccessibleInterface(rig.row);
        ASSERT_NE(described, nullptr) << c.name;
        EXPECT_EQ(described->role(), c.role) << c.name;
        EXPECT_EQ(described->text(QAccessible::Name), c.label) << c.name;
        EXPECT_EQ(described->text(QAccessible::Value), c.value) << c.name;
        EXPECT_EQ(described->state().checkable, c.role == QAccessible::CheckBox) << c.name;
        EXPECT_EQ(described->state().checked, c.checked) << c.name;

        QAccessibleActionInterface* actions = described->actionInterface();
        ASSERT_NE(actions, nullptr) << c.name;
        // Exactly one: the action must be present and must not be listed twice.
        EXPECT_EQ(actions->actionNames().count(QStringLiteral("Delete")), 1) << c.name;
        rig.calls.clear();
        actions->doAction(QStringLiteral("Delete"));
        EXPECT_EQ(rig.calls, std::vector<std::string>{"delete"}) << c.name;
    }
}

TEST(VerivuRow, ARowThatCannotBeDeletedOffersNoDeleteToAssistiveTechnologies) {
    QWidget window;
    auto* row = new VerivuRow(item("task"), DialoguePalette::zozed, false, &window);
    int toggles = 0;
    // Set so that a Delete request wrongly ending in another action would show up in the count.
    // onDelete stays unset, which is what withdraws the action.
    row->onToggle = [&] { ++toggles; };
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(described, nullptr);
    ASSERT_NE(described->actionInterface(), nullptr);
    EXPECT_FALSE(described->actionInterface()->actionNames().contains(QStringLiteral("Delete")));
    described->actionInterface()->doAction(QStringLiteral("Delete"));
    EXPECT_EQ(toggles, 0);
    // Other widgets keep Qt's own description.
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(plain, nullptr);
    // A plain widget may have no action interface at all, and that counts as zero Delete actions.
    EXPECT_EQ(plain->actionInterface() ? plain->actionInterface()->actionNames().count(QStringLiteral("Delete")) : 0,
              0);
}

TEST(VerivuRow, AnEarlierRowWithOnlyDeleteIgnoresTicksAndMoves) {
    QWidget window;
    // Only onDelete gets attached, so the click in the tick zone, Space and Alt+Down must all pass
    // without calling anything. The one delete counted comes from the last key.
    auto* row = new VerivuRow(item("old"), DialoguePalette::zozed, true, &window);
    row->setGeometry(0, 0, 286, 32);
    int deletes = 0;
    row->onDelete = [&] { ++deletes; };
    window.show();
    row->setFocus();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 16));
    QTest::keyClick(row, Qt::Key_Space);
    QTest::keyClick(row, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(row, Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);
    row->beginEditing();
    row->endEditing(true); // unchanged text: nothing to report and no one to report to
    EXPECT_EQ(row->height(286), 32);
}

namespace {

/// The lit squares' bounding box and count, on a clear image.
struct Lit {
    QRect box;
    int count = 0;
};
// Paints the text in black into a rectangle at the origin and scans every pixel of the canvas. The
// canvas can be larger than the rectangle, so paint that spills over is counted too.
Lit litPixels(const QString& text, QSizeF size, QSize canvas) {
    QImage image(canvas, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PixelDigits::draw(painter, text, QRectF(QPointF(0, 0), size), Qt::black);
    painter.end();
    Lit lit;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                // Uniting with a null rectangle returns the other one, so the first lit pixel
                // starts the box. If nothing is lit, the box stays null and the count 0.
                lit.box = lit.box.united(QRect(x, y, 1, 1));
                ++lit.count;
            }
    return lit;
}

} // namespace

TEST(PixelDigits, NinePlusFillsTwoPointPixelsCentred) {
    // Two glyphs of 3 columns with a gap of 1 make 7 × 5 font pixels. The width allows 35 / 7 = 5
    // and the height 11 / 5 = 2.2; the smaller, rounded down, gives 2.
    EXPECT_EQ(PixelDigits::pixelSize("9+", QRectF(0, 0, 35, 11)), 2);
    const auto lit = litPixels("9+", QSizeF(35, 11), QSize(40, 16));
    // 7 × 5 font pixels of 2 points, centred: x from 17.5 − 7, y from 5.5 − 5.
    EXPECT_EQ(lit.box, QRect(11, 1, 14, 10));
    // "9" has 12 lit pixels and "+" 5, each 2 × 2.
    EXPECT_EQ(lit.count, (12 + 5) * 4);
}

TEST(PixelDigits, TooSmallOrUnknownDrawsNothingThere) {
    // Two digits need 7 × 5 font pixels, so a 4 × 4 area cannot give each a whole point. The size
    // is then 0 and nothing is painted.
    EXPECT_EQ(PixelDigits::pixelSize("12", QRectF(0, 0, 4, 4)), 0);
    EXPECT_EQ(litPixels("12", QSizeF(4, 4), QSize(8, 8)).count, 0);
    EXPECT_EQ(litPixels("", QSizeF(30, 30), QSize(30, 30)).count, 0);
    // "1x1": the unknown middle glyph leaves its slot blank; the two ones are lit as alone.
    const auto both = litPixels("1x1", QSizeF(11, 5), QSize(12, 6));
    EXPECT_EQ(both.count, 2 * 8);
    EXPECT_EQ(litPixels("1", QSizeF(3, 5), QSize(3, 5)).count, 8);
}
