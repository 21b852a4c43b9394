/*
 * The ledger panel is tested on its own in a real window, with the test taking the part of the
 * controller. Keys and clicks go into the widgets, the panel reports them through its callbacks,
 * and the owner changes a ledger and hands it back through `update()`, which rebuilds the list.
 * `PanelRig` mostly records the callbacks as strings, while `LivePanelRig` also carries out ticks
 * and deletions. Rows and section headers are replaced by a rebuild, so the tests fetch them again
 * after each change. Toast times run on a manual clock, but tests of real keyboard focus need the
 * window to become active.
 */
#include "Characters/DialogueButton.hpp"
#include "Ledger/VerivuPanel.hpp"
#include "Ledger/VerivuRow.hpp"
#include "Ledger/VerivuTextEdit.hpp"

#include "ManualScheduler.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

const TimeZone utc = TimeZone::utc();
/// 2026-12-14 12:00 UTC.
const Date noon = Date::fromUnix(1797249600);

/// A panel in its own window, with the owner's side played by the test: adds go into a real ledger which
/// is handed back, as the ledger controller does.
struct PanelRig {
    // The order is needed: the panel takes the scheduler when it is built, and `view` refers into
    // the panel. With that reference and the callbacks capturing `this`, a rig must not be copied
    // or moved.
    ManualScheduler scheduler;
    VerivuPanel panel{scheduler};
    VerivuPanelView& view = *panel.view;
    VerivuLedger ledger{noon, utc};
    std::vector<std::string> calls;
    int resizes = 0;

    PanelRig() {
        // A fixed screen height, so the list's limit does not depend on the machine running the
        // test.
        view.visibleHeight = [] { return std::optional<double>(875); };
        // The call is recorded even when the ledger refuses the line; the view is updated only
        // when an item was really added.
        view.onAdd = [this](const QString& line) {
            calls.push_back("add:" + line.toStdString());
            if (ledger.add(line.toStdString(), noon, utc)) view.update(ledger);
        };
        // Toggle, delete, undo and move are only recorded. The ledger stays as it was, so a row
        // "deleted" through this rig is still in the list.
        view.onToggle = [this](const UUID&) { calls.push_back("toggle"); };
        view.onDelete = [this](const UUID&) { calls.push_back("delete"); };
        view.onUndo = [this] { calls.push_back("undo"); };
        view.onMove = [this](const UUID&, int step) { calls.push_back("move:" + std::to_string(step)); };
        view.onClose = [this] { calls.push_back("close"); };
        panel.onResize = [this] { ++resizes; };
        panel.show();
    }
    void show() { view.update(ledger); }
    // Replaces the whole content in one go. `setPlainText` also clears the undo history, so tests
    // of undo have to type key by key instead.
    void type(const QString& text) {
        view.field->setFocus();
        view.field->setPlainText(text);
    }
    void returnKey() { QTest::keyClick(view.field, Qt::Key_Return); }
};

std::vector<std::string> rowTexts(const VerivuPanelView& view) {
    std::vector<std::string> texts;
    for (const auto* row : view.rows())
        texts.push_back(row->item().text);
    return texts;
}

} // namespace

TEST(VerivuPanel, AnEmptyLedgerSaysSoAndTakesOnlyTheChrome) {
    PanelRig rig;
    rig.show();
    EXPECT_EQ(rig.view.sub->text(), "Nothing for today. Enjoy it.");
    EXPECT_TRUE(rig.view.rows().empty());
    EXPECT_TRUE(rig.view.listItems().empty());
    // 26 for a one-line field and 128 for the fixed parts around it. An empty list adds neither
    // height nor a gap.
    EXPECT_EQ(rig.view.preferredHeight(), 154);
    EXPECT_EQ(rig.panel.height(), 154);
    EXPECT_EQ(rig.panel.windowTitle(), "Verivu, today");
    EXPECT_EQ(rig.view.field->placeholderText(), "Add a task…  (- for a note)");
}

TEST(VerivuPanel, AllDoneShowsTheFoldedDoneSection) {
    PanelRig rig;
    for (const char* text : {"a", "b", "c"}) {
        const auto added = rig.ledger.add(text, noon, utc);
        rig.ledger.setDone(added->id, true, noon);
    }
    rig.show();
    EXPECT_EQ(rig.view.sub->text(), "All done for today.");
    // With no open tasks the folded section's header is the only entry; the three finished rows
    // are not built until it is opened.
    ASSERT_EQ(rig.view.listItems().size(), 1u);
    auto* header = qobject_cast<QAbstractButton*>(rig.view.listItems().front());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "▸  Done (3)");
    header->click();
    ASSERT_EQ(rig.view.listItems().size(), 4u);
    // Fetched again because the click rebuilt the list, and the earlier `header` pointer belongs
    // to the old one.
    EXPECT_EQ(qobject_cast<QAbstractButton*>(rig.view.listItems().front())->text(), "▾  Done (3)");
    ASSERT_EQ(rig.view.rows().size(), 3u);
    for (const auto* row : rig.view.rows())
        EXPECT_TRUE(row->faded());
    // The section stays open across updates.
    rig.show();
    EXPECT_EQ(rig.view.rows().size(), 3u);
}

TEST(VerivuPanel, ReturnAddsEachNonEmptyLineAndOnlyTwentyAtOnce) {
    PanelRig rig;
    rig.show();
    // Five lines, two of them empty: the empty ones are dropped and " b " is trimmed, which leaves
    // three adds in order.
    rig.type("a\n\n b \n\nc");
    rig.returnKey();
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"add:a", "add:b", "add:c"}));
    EXPECT_TRUE(rig.view.field->text().isEmpty());
    EXPECT_EQ(rig.view.sub->text(), "Today · 3 open");

    rig.calls.clear();
    QStringList many;
    for (int i = 1; i <= 25; ++i)
        many << QStringLiteral("line %1").arg(i);
    rig.type(many.join('\n'));
    rig.returnKey();
    EXPECT_EQ(rig.calls.size(), 20u);
    EXPECT_EQ(rig.calls.back(), "add:line 20");
    // The rest waits in the field instead of being lost.
    EXPECT_EQ(rig.view.field->text(), "line 21\nline 22\nline 23\nline 24\nline 25");
}

TEST(VerivuPanel, ABlankReturnHandsOverTheTextAsTyped) {
    PanelRig rig;
    rig.show();
    // A field that is blank as a whole does reach the owner, unlike blank lines between filled
    // ones. The controller needs this call: after midnight an empty add begins the new day.
    rig.returnKey();
    rig.type("   ");
    rig.returnKey();
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"add:", "add:   "}));
}

TEST(VerivuPanel, EscapeEmptiesTheFieldThenCloses) {
    PanelRig rig;
    rig.show();
    rig.type("one\ntwo");
    // Two lines: 26 for the first and 16 for the second.
    EXPECT_EQ(rig.view.fieldHeight(), 42);
    QTest::keyClick(rig.view.field, Qt::Key_Escape);
    EXPECT_TRUE(rig.view.field->text().isEmpty());
    EXPECT_EQ(rig.view.fieldHeight(), 26);
    EXPECT_TRUE(rig.calls.empty());
    // The field is empty now, so this Escape has nothing to clear and closes the panel.
    QTest::keyClick(rig.view.field, Qt::Key_Escape);
    EXPECT_EQ(rig.calls, std::vector<std::string>{"close"});
}

TEST(VerivuPanel, TheFieldGrowsToFourLinesAndTheWindowWithIt) {
    PanelRig rig;
    rig.show();
    // Each further line adds 16 up to the fourth: 26, 42, 58, 74. Six lines stay at 74 and scroll
    // inside the field.
    const std::vector<std::pair<QString, double>> steps{{"", 26},        {"1", 26},          {"1\n2", 42},
                                                        {"1\n2\n3", 58}, {"1\n2\n3\n4", 74}, {"1\n2\n3\n4\n5\n6", 74}};
    for (const auto& [text, height] : steps) {
        rig.type(text);
        EXPECT_EQ(rig.view.fieldHeight(), height) << text.toStdString();
        // The 128 around the field is constant, so the height runs from 154 to 202. The window
        // follows each change of text without an `update()`.
        EXPECT_EQ(rig.view.preferredHeight(), height + 128) << text.toStdString();
        EXPECT_EQ(rig.panel.height(), height + 128);
    }
}

TEST(VerivuPanel, TheListShowsBetween120And340Points) {
    PanelRig rig;
    for (int i = 0; i < 40; ++i)
        rig.ledger.add("task " + std::to_string(i), noon, utc);
    rig.show();
    // Forty rows need more than the list may take, so it stops at 340. With the chrome of 154 and
    // a gap of 8 that makes 502.
    EXPECT_EQ(rig.view.preferredHeight(), 154 + 340 + 8);
    rig.view.visibleHeight = [] { return std::optional<double>(300); };
    // Replacing the function tells the view nothing by itself; the height is asked for again in
    // the rebuild.
    rig.view.rebuild();
    // On a screen of 300 points the list would get less than 120, but it is not made smaller than
    // that: 154 + 120 + 8 = 282.
    EXPECT_EQ(rig.view.preferredHeight(), 154 + 120 + 8);
    rig.view.visibleHeight = [] { return std::optional<double>(); };
    rig.view.rebuild();
    EXPECT_EQ(rig.view.maxListHeight(0), 340); // no screen counts as 800
}

TEST(VerivuPanel, ToastsLastThreeOrSixSecondsFromTheLatestFlash) {
    PanelRig rig;
    rig.ledger.add("x", noon, utc);
    rig.show();
    // The second argument offers Undo. Without it the toast stays for 3 s: visible at 2.9, gone at
    // 3.1.
    rig.view.flash("Copied today as Markdown", false);
    EXPECT_TRUE(rig.view.toast->isVisible());
    EXPECT_FALSE(rig.view.undoButton->isVisible());
    rig.scheduler.advance(2.9);
    EXPECT_TRUE(rig.view.toast->isVisible());
    rig.scheduler.advance(0.2);
    EXPECT_FALSE(rig.view.toast->isVisible());

    rig.view.flash("Deleted", true);
    rig.scheduler.advance(5);
    // Starts the 6 s afresh. The first toast would have ended at 6 s; at 10 s the second is still
    // there, and at 11.1 s, which is 6.1 after the second flash, it is gone.
    rig.view.flash("Deleted", true);
    rig.scheduler.advance(5);
    EXPECT_TRUE(rig.view.undoButton->isVisible());
    rig.scheduler.advance(1.1);
    EXPECT_FALSE(rig.view.toast->isVisible());
    EXPECT_FALSE(rig.view.undoButton->isVisible());

    rig.view.flash("Deleted", true);
    // Undo takes the toast away at once instead of waiting for the time to run out.
    rig.view.undoButton->click();
    EXPECT_EQ(rig.calls.back(), "undo");
    EXPECT_FALSE(rig.view.toast->isVisible());
}

TEST(VerivuPanel, EarlierDaysWithFormattedLabelsAndDeleteOnly) {
    PanelRig rig;
    // Two days ago: a task finished then; the ledger rolls it into history.
    VerivuLedger ledger(noon - 2 * 86400.0, utc);
    const auto old = ledger.add("old task", noon - 2 * 86400.0, utc);
    ledger.setDone(old->id, true, noon - 2 * 86400.0);
    // Brings the ledger to the 14th; the finished task moves into history under its own day, the
    // 12th.
    ledger.rollIfNeeded(noon, utc);
    rig.ledger = ledger;
    // The locale's own form, as the world clocks write their days.
    rig.view.locale = "en_US";
    rig.show();
    EXPECT_TRUE(rig.view.earlier->isVisible());
    // Showing the panel and the first update may have resized the window, so counting starts here.
    // The switch of pages must then resize it exactly once, not once for each part that changes.
    rig.resizes = 0;
    rig.view.earlier->click();
    EXPECT_TRUE(rig.view.showingEarlier());
    EXPECT_EQ(rig.resizes, 1);
    EXPECT_EQ(rig.view.sub->text(), "Earlier days");
    EXPECT_EQ(rig.view.earlier->text(), "Today");
    EXPECT_FALSE(rig.view.field->isVisible());
    // One day label and one row below it.
    ASSERT_EQ(rig.view.listItems().size(), 2u);
    auto* label = qobject_cast<QLabel*>(rig.view.listItems().front());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Sat, Dec 12");
    auto* row = rig.view.rows().front();
    EXPECT_TRUE(row->faded());
    // Past days cannot be ticked or reordered. The handlers are left unset, so the row itself can
    // tell what is allowed.
    EXPECT_FALSE(row->onToggle);
    EXPECT_FALSE(row->onMove);
    EXPECT_TRUE(row->onDelete);
    row->onDelete();
    EXPECT_EQ(rig.calls, std::vector<std::string>{"delete"});

    // A toast hides the Earlier button while it shows.
    rig.view.flash("Deleted", true);
    EXPECT_FALSE(rig.view.earlier->isVisible());
    // This toast offers Undo, so it holds the place for 6 s before the button returns.
    rig.scheduler.advance(6);
    EXPECT_TRUE(rig.view.earlier->isVisible());
    rig.view.earlier->click();
    EXPECT_FALSE(rig.view.showingEarlier());
    EXPECT_EQ(rig.view.sub->text(), "Nothing for today. Enjoy it.");
}

TEST(VerivuPanel, AnUnreadableDayKeyIsShownAsItIs) {
    PanelRig rig;
    // Put together from stored fields, because a ledger that dates its own items would not produce
    // such a key. The text cannot be read as a date, so the label falls back to the key itself.
    VerivuItem odd;
    odd.id = UUID::random();
    odd.text = "kept";
    odd.day = "someday";
    rig.ledger = VerivuLedger::fromStoredFields({}, {odd}, "2026-12-14", 0, true, 30);
    rig.show();
    rig.view.tapEarlier();
    auto* label = qobject_cast<QLabel*>(rig.view.listItems().front());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "someday");
}

TEST(VerivuPanel, WithoutHistoryTheEarlierButtonStaysHidden) {
    PanelRig rig;
    rig.ledger.add("x", noon, utc);
    rig.show();
    EXPECT_FALSE(rig.view.earlier->isVisible());
    // Called directly, as the hidden button cannot be clicked. On the earlier page the button must
    // show even without history, since it is the way back to today.
    rig.view.tapEarlier();
    EXPECT_TRUE(rig.view.earlier->isVisible());
    EXPECT_EQ(rig.view.earlier->text(), "Today");
}

TEST(VerivuPanel, FocusSurvivesARebuildByItemAndKeysReachTheOwner) {
    PanelRig rig;
    rig.ledger.add("first", noon, utc);
    rig.ledger.add("second", noon, utc);
    rig.show();
    // The update below replaces the row that has the focus. The view finds the row for the same
    // item in the new list and gives the focus to that one.
    rig.view.rows()[1]->setFocus();
    rig.view.update(rig.ledger);
    EXPECT_EQ(rig.panel.focusWidget(), rig.view.rows()[1]);
    EXPECT_EQ(rig.view.rows()[1]->item().text, "second");

    // Alt with an arrow moves the row's item; an arrow alone moves the focus. The rig only records
    // the move, so "second" keeps its place and its focus for the next key.
    QTest::keyClick(rig.view.rows()[1], Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(rig.view.rows()[1], Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"move:-1", "undo"}));
    // Down in the field goes to the first row.
    rig.view.field->setFocus();
    QTest::keyClick(rig.view.field, Qt::Key_Down);
    EXPECT_EQ(rig.panel.focusWidget(), rig.view.rows()[0]);
}

TEST(VerivuPanel, ANewRowIsScrolledIntoViewButNotOnTheFirstUpdate) {
    PanelRig rig;
    for (int i = 0; i < 40; ++i)
        rig.ledger.add("task " + std::to_string(i), noon, utc);
    rig.show();
    // Every row is new in the first update, and the list still starts at its top. Scrolling is
    // kept for an item that joins a list already shown.
    EXPECT_EQ(rig.view.scroll->verticalScrollBar()->value(), 0);
    rig.type("the newest");
    rig.returnKey();
    EXPECT_EQ(rowTexts(rig.view).back(), "the newest");
    EXPECT_GT(rig.view.scroll->verticalScrollBar()->value(), 0);
}

TEST(VerivuPanel, EscapeInThePanelEndsARowEditFirst) {
    PanelRig rig;
    rig.ledger.add("x", noon, utc);
    rig.show();
    rig.view.rows()[0]->beginEditing();
    // The same two steps as Escape in the field: the first call ends the edit and tells the owner
    // nothing, the second asks to close.
    rig.panel.cancelOperation();
    EXPECT_FALSE(rig.view.rows()[0]->isEditing());
    EXPECT_TRUE(rig.calls.empty());
    rig.panel.cancelOperation();
    EXPECT_EQ(rig.calls, std::vector<std::string>{"close"});
}

TEST(VerivuPanel, CtrlZInTheFieldUndoesTypingFirstThenReachesTheOwner) {
    PanelRig rig;
    rig.show();
    rig.view.field->setFocus();
    // Typed key by key so that the field has something to undo; text set through `type()` would
    // leave no history.
    QTest::keyClicks(rig.view.field, "ab");
    QTest::keyClick(rig.view.field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(rig.calls.empty());
    // How many undo steps typed letters form is up to the document, so the rest is undone in a
    // loop rather than by a fixed number of key presses.
    while (rig.view.field->document()->isUndoAvailable())
        rig.view.field->undo();
    QTest::keyClick(rig.view.field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.calls, std::vector<std::string>{"undo"});
}

TEST(VerivuPanel, TabGoesFromTheFieldThroughTheRowsAndTheSectionToTheFooterAfterEveryRebuild) {
    PanelRig rig;
    for (const char* text : {"one", "two", "three", "- a note"})
        rig.ledger.add(text, noon, utc);
    for (const char* text : {"done one", "done two"}) {
        const auto added = rig.ledger.add(text, noon, utc);
        rig.ledger.setDone(added->id, true, noon);
    }
    rig.show();
    // Entry 4 is the header: three tasks and one note come before it, counting from 0.
    qobject_cast<QAbstractButton*>(rig.view.listItems()[4])->click(); // opens the done section
    // Qt puts a new widget at the end of the focus chain, so the order has to be set again in each
    // rebuild. Several rounds show that it does not drift.
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        SCOPED_TRACE(rebuild);
        rig.view.update(rig.ledger);
        ASSERT_EQ(rig.view.rows().size(), 6u);
        std::vector<QWidget*> expected{rig.view.field};
        // Six rows: four open ones and the two finished ones. In the Tab order the header follows
        // them all, although in the list it stands above the finished rows.
        expected.insert(expected.end(), rig.view.rows().begin(), rig.view.rows().end());
        QAbstractButton* header = nullptr;
        for (auto* item : rig.view.listItems())
            if (auto* button = qobject_cast<QAbstractButton*>(item)) header = button;
        ASSERT_NE(header, nullptr);
        expected.push_back(header);
        expected.push_back(rig.view.copy);
        expected.push_back(rig.view.settings);
        expected.push_back(rig.view.close);
        // The widgets that take focus, in the order Tab visits them, from the field on.
        std::vector<QWidget*> order{rig.view.field};
        // Follows the chain round until it returns to the field, with a limit of 100 against a
        // chain that never does. Widgets not in `expected` are passed over, so what is compared is
        // the order of these widgets among themselves.
        for (QWidget* widget = rig.view.field->nextInFocusChain(); widget != rig.view.field && order.size() < 100;
             widget = widget->nextInFocusChain())
            if (widget->focusPolicy() & Qt::TabFocus &&
                std::find(expected.begin(), expected.end(), widget) != expected.end())
                order.push_back(widget);
        EXPECT_EQ(order, expected);
    }
}

TEST(VerivuPanel, EveryToastFitsBesideCopyAndSettingsWhichStay) {
    PanelRig rig;
    rig.ledger.add("x", noon, utc);
    rig.show();
    const std::pair<QString, bool> toasts[] = {{"Copied today as Markdown", false},
                                               {"Couldn\u2019t save the Markdown file", false},
                                               {"Welcome back. 12 still open.", false},
                                               {"Unreadable ledger kept as ledger.json.corrupt", false},
                                               {"Deleted", true},
                                               {"Done", false}};
    // Measured in the toast's own font, so the widths below are those the text really takes.
    const QFontMetricsF metrics(rig.view.toast->font());
    for (const auto& [text, undo] : toasts) {
        SCOPED_TRACE(text.toStdString());
        rig.view.flash(text, undo);
        EXPECT_EQ(rig.view.toastText(), text);
        // Whole, in one or two lines that each fit the line's width.
        const QStringList lines = rig.view.toast->text().split(QChar('\n'));
        EXPECT_LE(lines.size(), 2);
        EXPECT_EQ(lines.join(QChar(' ')), text);
        const QRect toast = rig.view.toast->geometry();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), toast.width());
        // Line spacing can be fractional while a widget's height is whole, so the needed height is
        // rounded down before comparing.
        EXPECT_GE(toast.height(), std::floor(metrics.lineSpacing() * lines.size()));
        // Keeps the toast in the footer's strip, between 42 and 12 points from the bottom edge,
        // whether it has one line or two.
        EXPECT_GE(toast.top(), rig.view.height() - 42);
        EXPECT_LE(toast.bottom(), rig.view.height() - 12);
        // Copy and Settings stay where they are; nothing covers another.
        EXPECT_TRUE(rig.view.copy->isVisibleTo(&rig.view));
        EXPECT_TRUE(rig.view.settings->isVisibleTo(&rig.view));
        EXPECT_FALSE(rig.view.earlier->isVisibleTo(&rig.view));
        std::vector<QWidget*> others{rig.view.settings, rig.view.copy};
        // Undo has to stay clear of the toast only when it is offered with it.
        if (undo) others.push_back(rig.view.undoButton);
        for (QWidget* other : others)
            EXPECT_FALSE(toast.intersects(other->geometry()));
        EXPECT_EQ(rig.view.undoButton->isVisibleTo(&rig.view), undo);
        EXPECT_FALSE(rig.view.undoButton->geometry().intersects(rig.view.copy->geometry()));
    }
    // Longer still: the second line is cut at its end, and the whole text stays the toast's.
    const QString path =
        QStringLiteral("Unreadable ledger kept as ledger.json.corrupt.3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    rig.view.flash(path, false);
    const QStringList lines = rig.view.toast->text().split(QChar('\n'));
    ASSERT_EQ(lines.size(), 2) << rig.view.toast->text().toStdString();
    // The break falls on a space: the first line followed by one space is exactly how the text
    // begins.
    EXPECT_TRUE(path.startsWith(lines[0] + QChar(' ')));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // Without the ellipsis, the second line is an unchanged piece of the text.
    EXPECT_TRUE(path.contains(lines[1].chopped(1)));
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), rig.view.toast->width());
    EXPECT_EQ(rig.view.toastText(), path);
    EXPECT_TRUE(rig.view.copy->isVisibleTo(&rig.view));
    rig.scheduler.advance(3.1);
    EXPECT_FALSE(rig.view.toast->isVisible());
    EXPECT_TRUE(rig.view.copy->isVisibleTo(&rig.view));
}

TEST(VerivuPanel, AClickOnCopyLeavesTheKeyboardInTheEntryField) {
    PanelRig rig;
    rig.ledger.add("x", noon, utc);
    int copies = 0;
    rig.view.onCopyDay = [&] {
        ++copies;
        rig.view.flash(QStringLiteral("Copied today as Markdown"), false);
    };
    rig.view.onSettings = [&] { rig.calls.push_back("settings"); };
    rig.show();
    rig.panel.activateWindow();
    // `QApplication::focusWidget()` is null until the window is active, and the keys below are
    // sent to that widget, as a real keyboard would send them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.panel));
    rig.view.field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("buy milk"));
    // A real mouse press, because only that could move the focus by the button's focus policy.
    // `click()` would run the handler and leave the focus alone in any case.
    QTest::mouseClick(rig.view.copy, Qt::LeftButton);
    EXPECT_EQ(copies, 1);
    // What is typed next goes where the keyboard is: on in the entry field, Space included.
    EXPECT_EQ(QApplication::focusWidget(), rig.view.field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    // If Copy had taken the keyboard, Space would press it and `copies` would become 2. In the
    // field it is just a blank after the x.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(rig.view.field->text(), QStringLiteral("buy milkx "));
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(std::count(rig.calls.begin(), rig.calls.end(), "settings"), 0);
    // Tab still reaches Copy.
    rig.view.field->setFocus(Qt::TabFocusReason);
    // Copy refuses focus from clicks only; it can still be reached by Tab.
    EXPECT_TRUE(rig.view.copy->focusPolicy() & Qt::TabFocus);
}

namespace {

/// A panel whose owner changes a real ledger as the ledger controller does: a tick or a delete changes it and
/// hands it back, a delete then says so with Undo, and Copy counts.
struct LivePanelRig : PanelRig {
    int copies = 0;
    // The base constructor has already run, so these callbacks replace its recording ones: ticks
    // and deletions no longer appear in `calls`. Adding, undoing, moving and closing are still
    // handled by the base.
    LivePanelRig() {
        view.onToggle = [this](const UUID& id) {
            bool done = false;
            // The callback brings only the id, so the present state is looked up first and then
            // reversed. The same key therefore ticks and unticks.
            for (const auto& item : ledger.today())
                if (item.id == id) done = item.done;
            ledger.setDone(id, !done, noon);
            view.update(ledger);
        };
        view.onDelete = [this](const UUID& id) {
            ledger.deleteItem(id);
            view.update(ledger);
            view.flash(QStringLiteral("Deleted"), true);
        };
        view.onCopyDay = [this] {
            ++copies;
            view.flash(QStringLiteral("Copied today as Markdown"), false);
        };
    }
    /// The panel has the keyboard, and a click in the entry field put it there.
    void clickEntry() {
        panel.activateWindow();
        // A fatal assertion in a helper leaves the helper, not the test; the checks that follow in
        // the test still run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        // A text edit receives the mouse on its viewport, so the click is sent there and not to
        // the edit itself.
        QTest::mouseClick(view.field->viewport(), Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), view.field);
    }
    /// A key pressed where the keyboard is.
    static void press(Qt::Key key) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    /// The text of the focused row, or what else has the keyboard.
    std::string keyboard() const {
        QWidget* focus = QApplication::focusWidget();
        if (focus == view.field) return "the entry field";
        for (const auto* row : view.rows())
            if (row == focus) return row->item().text;
        if (!focus) return "nothing";
        return std::string("another widget: ") + focus->metaObject()->className() + " " +
               focus->accessibleName().toStdString();
    }
};

} // namespace

TEST(VerivuPanel, ARowThatLeavesTheListGivesTheKeyboardToTheEntryNeverToAnotherRowOrAButton) {
    // `downs` chooses the row: the first Down goes from the field to the first row, so 2 stands on
    // "two". `keyboard` is what must hold the focus after `key`.
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        bool doneOpen;
        /// Down presses from the entry field.
        int downs;
        Qt::Key key;
        std::string keyboard;
    };
    const std::vector<Case> cases{
        {"delete a row with rows after it", {"one", "two", "three"}, false, 2, Qt::Key_Delete, "the entry field"},
        {"delete the last row", {"one", "two", "three"}, false, 3, Qt::Key_Delete, "the entry field"},
        {"delete the only row", {"one"}, false, 1, Qt::Key_Delete, "the entry field"},
        {"backspace deletes too", {"one", "two"}, false, 1, Qt::Key_Backspace, "the entry field"},
        {"a note deleted", {"one", "- a note"}, false, 2, Qt::Key_Delete, "the entry field"},
        {"Space ticks a task into the folded Done section",
         {"one", "two", "three"},
         false,
         1,
         Qt::Key_Space,
         "the entry field"},
        {"the last open task ticked, a note after it", {"one", "- a note"}, false, 1, Qt::Key_Space, "the entry field"},
        {"the only task ticked", {"one"}, false, 1, Qt::Key_Space, "the entry field"},
        {"ticked into the open Done section, it keeps the keyboard", {"one", "two"}, true, 1, Qt::Key_Space, "one"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        LivePanelRig rig;
        for (const char* line : each.lines)
            rig.ledger.add(line, noon, utc);
        // A task already finished gives every case a Done section, folded or open, for a ticked
        // row to go into.
        const auto finished = rig.ledger.add("finished earlier today", noon, utc);
        rig.ledger.setDone(finished->id, true, noon);
        rig.show();
        if (each.doneOpen)
            for (auto* item : rig.view.listItems())
                if (auto* header = dynamic_cast<VerivuSectionButton*>(item)) header->click();
        ASSERT_EQ(rig.view.showDone(), each.doneOpen);
        rig.clickEntry();
        // In the first case two presses reach "two"; after it is deleted the focus must go to the
        // field and not to "three", which moves into its place.
        for (int down = 0; down < each.downs; ++down)
            LivePanelRig::press(Qt::Key_Down);
        ASSERT_NE(rig.keyboard(), "the entry field");
        LivePanelRig::press(each.key);
        EXPECT_EQ(rig.keyboard(), each.keyboard);
        // In these cases each key other than Space deletes. Only a deletion shows a toast, so
        // after a tick the toast text is empty.
        const bool deleted = each.key != Qt::Key_Space;
        EXPECT_EQ(rig.view.toastText().toStdString(), deleted ? "Deleted" : "");

        // The next Space goes where the keyboard is: it copies nothing and the toast stays. In the entry field it
        // is a blank typed, and no task is ticked.
        const auto before = rig.ledger;
        LivePanelRig::press(Qt::Key_Space);
        EXPECT_EQ(rig.copies, 0);
        EXPECT_EQ(rig.view.toastText().toStdString(), deleted ? "Deleted" : "");
        EXPECT_EQ(rig.view.undoButton->isVisibleTo(&rig.view), deleted);
        // Eight of the cases end here. In the ninth the Done section is open, so the ticked row is
        // still in the list and keeps the focus, and a second Space reverses the tick.
        if (each.keyboard == "the entry field") {
            EXPECT_EQ(rig.view.field->text().toStdString(), " ");
            EXPECT_EQ(rig.ledger, before);
        } else {
            // The row kept the keyboard: Space unticks it.
            EXPECT_NE(rig.ledger, before);
        }
    }
}

TEST(VerivuPanel, DownSpaceSpaceOverThreeOpenTasksTicksOne) {
    LivePanelRig rig;
    for (const char* line : {"one", "two", "three"})
        rig.ledger.add(line, noon, utc);
    rig.show();
    rig.clickEntry();
    LivePanelRig::press(Qt::Key_Down);
    LivePanelRig::press(Qt::Key_Space);
    // The first Space ticked "one", which left the list, and the keyboard went to the field. This
    // one types a blank there; had the focus passed to "two", two tasks would be done and one
    // open.
    LivePanelRig::press(Qt::Key_Space);
    EXPECT_EQ(rig.ledger.openTasks().size(), 2u);
    EXPECT_EQ(rig.ledger.doneToday().size(), 1u);
    EXPECT_EQ(rig.keyboard(), "the entry field");
    EXPECT_EQ(rig.copies, 0);
}

TEST(VerivuPanel, TheDoneHeaderKeepsTheKeyboardAsItFoldsAndUnfolds) {
    LivePanelRig rig;
    rig.ledger.add("one", noon, utc);
    const auto finished = rig.ledger.add("finished", noon, utc);
    rig.ledger.setDone(finished->id, true, noon);
    rig.show();
    rig.clickEntry();
    // Tab: the row, then the header.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(dynamic_cast<VerivuSectionButton*>(QApplication::focusWidget()), nullptr);
    // Folded to begin with, so three presses give open, folded and open again, without the focus
    // being set anew between them.
    for (const bool open : {true, false, true}) {
        SCOPED_TRACE(open);
        LivePanelRig::press(Qt::Key_Space);
        EXPECT_EQ(rig.view.showDone(), open);
        // Asked for again in each round, because a fold or unfold rebuilds the list. The header
        // that has the focus must be one of the present entries and not a leftover of the list
        // before.
        auto* header = dynamic_cast<VerivuSectionButton*>(QApplication::focusWidget());
        ASSERT_NE(header, nullptr) << rig.keyboard();
        EXPECT_TRUE(std::find(rig.view.listItems().begin(), rig.view.listItems().end(), header) !=
                    rig.view.listItems().end());
    }
    EXPECT_EQ(rig.copies, 0);
}

TEST(VerivuPanel, ARowDeletedInTheEarlierDaysLeavesTheKeyboardWithThePanelOnNoRowOrButton) {
    LivePanelRig rig;
    VerivuLedger ledger(noon - 86400.0, utc);
    for (const char* text : {"older one", "older two"}) {
        const auto added = ledger.add(text, noon - 86400.0, utc);
        ledger.setDone(added->id, true, noon - 86400.0);
    }
    // Both tasks were finished yesterday, so the roll leaves today empty and puts two rows on the
    // earlier page.
    ledger.rollIfNeeded(noon, utc);
    rig.ledger = ledger;
    rig.show();
    rig.panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.panel));
    rig.view.earlier->click();
    ASSERT_EQ(rig.view.rows().size(), 2u);
    rig.view.rows().front()->setFocus(Qt::MouseFocusReason);
    // This page has no entry field to take the keyboard when the row goes.
    LivePanelRig::press(Qt::Key_Delete);
    // The other row stays, without the keyboard; the panel keeps it, on no button, so a second Delete deletes
    // nothing and Space copies nothing.
    ASSERT_EQ(rig.view.rows().size(), 1u);
    QWidget* focus = QApplication::focusWidget();
    // Had the remaining row been given the focus, the next Delete would remove it too.
    EXPECT_NE(focus, rig.view.rows().front()) << rig.keyboard();
    EXPECT_EQ(dynamic_cast<QAbstractButton*>(focus), nullptr) << rig.keyboard();
    LivePanelRig::press(Qt::Key_Delete);
    EXPECT_EQ(rig.view.rows().size(), 1u);
    LivePanelRig::press(Qt::Key_Space);
    EXPECT_EQ(rig.copies, 0);
    EXPECT_EQ(rig.view.toastText().toStdString(), "Deleted");
}

TEST(VerivuPanel, EarlierAndBackFromTheEntryFieldLeaveTheKeyboardOffEveryButton) {
    LivePanelRig rig;
    VerivuLedger ledger(noon - 86400.0, utc);
    const auto older = ledger.add("yesterday's task", noon - 86400.0, utc);
    ledger.setDone(older->id, true, noon - 86400.0);
    ledger.rollIfNeeded(noon, utc);
    // Added after the roll, when the ledger already stands on today. One item in history and one
    // in today give both pages something to show.
    ledger.add("today's task", noon, utc);
    rig.ledger = ledger;
    rig.show();
    rig.clickEntry();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bu"));

    // The earlier days have no entry field: the panel holds the keyboard, on no row and no button, so Space
    // copies nothing.
    QTest::mouseClick(rig.view.earlier, Qt::LeftButton);
    ASSERT_TRUE(rig.view.showingEarlier());
    QWidget* focus = QApplication::focusWidget();
    // The view itself takes the keyboard, so it stays inside the panel while Space finds no row or
    // button to act on.
    EXPECT_EQ(focus, &rig.view) << rig.keyboard();
    LivePanelRig::press(Qt::Key_Space);
    EXPECT_EQ(rig.copies, 0);

    // Back in Today the entry field has it again: letters reach it and Escape empties it before closing.
    QTest::mouseClick(rig.view.earlier, Qt::LeftButton);
    ASSERT_FALSE(rig.view.showingEarlier());
    EXPECT_EQ(rig.keyboard(), "the entry field");
    // Typing goes on after the "bu" from before, which shows that both the text and the cursor
    // outlived the change of page. With the cursor at the start the field would read "y milkbu".
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y milk"));
    EXPECT_EQ(rig.view.field->text(), QStringLiteral("buy milk"));
    LivePanelRig::press(Qt::Key_Escape);
    EXPECT_EQ(rig.view.field->text(), QString());
    EXPECT_EQ(std::count(rig.calls.begin(), rig.calls.end(), "close"), 0);
    EXPECT_EQ(rig.copies, 0);
}
