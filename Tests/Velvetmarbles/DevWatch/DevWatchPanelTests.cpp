/*
 * Drives the panel's view with row descriptions and synthetic Qt events, then checks its heights,
 * texts, keyboard focus and the moment at which changed rows appear. Small factories build the
 * rows, update puts them on the view, and the tests read the result back through rowViews or, as
 * plain text, through shownRows. PanelRig owns the panel and a log; the callbacks append to that
 * log, so a test can compare which actions ran and in what order. Tests that need focus or
 * visibility show the rig first. Tests about held rows put the pointer inside before the update
 * they examine, then take it out to see the waiting rows appear.
 */
#include "DevWatch/DevWatchPanel.hpp"
#include "DevWatch/DevWatchPanelView.hpp"
#include "DevWatch/DevWatchRowView.hpp"
#include "DevWatch/DevWatchScroller.hpp"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace quillabode;

namespace {

// A heading carries no identity, detail, button or callback, so it never adds an entry to
// rowButtonIDs, and updates have nothing but its place and text to go by.
DevWatchPanelRow section(const std::string& title) {
    DevWatchPanelRow row;
    row.title = title;
    row.section = true;
    return row;
}

// The identity serves twice: it lets the view recognise the row in a later sample, and it tags the
// log entries, so "2:8:5173" logs "stop 2:8:5173". With enabled false the open callback is still
// set, so such a row keeps its ":open" control and loses just the ":action" one.
DevWatchPanelRow server(const std::string& identity, const std::string& title, std::vector<std::string>* log,
                        bool enabled = true) {
    DevWatchPanelRow row;
    row.title = title;
    row.detail = "node  \u00b7  ~/shop";
    row.meta = "up 5m";
    row.identity = identity;
    row.actionTitle = "Stop";
    row.enabled = enabled;
    // The log is captured as a pointer and the identity as a copy, so the callbacks outlive this
    // function but need the vector to exist for as long as they can be called.
    row.action = [log, identity] { log->push_back("stop " + identity); };
    row.open = [log, identity] { log->push_back("open " + identity); };
    return row;
}

// Without an identity the row can be matched between samples by its place among the other such
// rows, which is what the mixed-sample test relies on.
DevWatchPanelRow busyRow(const std::string& title) {
    DevWatchPanelRow row;
    row.title = title;
    row.detail = "~/kernel";
    row.meta = "up 2m";
    return row;
}

// The identity is derived from the name, so "XTerm" in two samples is the same row, "app:XTerm",
// even when its button text changes. With no detail it has the plain row height, and with no open
// callback it offers one control at most.
DevWatchPanelRow appRow(const std::string& name, const std::string& actionTitle, bool enabled = true) {
    DevWatchPanelRow row;
    row.title = name;
    row.identity = "app:" + name;
    row.actionTitle = actionTitle;
    row.enabled = enabled;
    return row;
}

// The fixed identity ties the list in one sample to the list in the next. The row has no title of
// its own, so shownRows prints its children but no line for the list itself.
DevWatchPanelRow appsList(std::vector<DevWatchPanelRow> apps) {
    DevWatchPanelRow row;
    row.identity = "apps-list";
    row.children = std::move(apps);
    return row;
}

/// What the list shows, row by row: title, meta and button, nested rows indented.
std::vector<std::string> shownRows(DevWatchPanelView& view) {
    std::vector<std::string> shown;
    std::function<void(const DevWatchRowView&, const std::string&)> add = [&](const DevWatchRowView& row,
                                                                              const std::string& indent) {
        if (row.titleLabel()) {
            // The title comes from the first line of the tool tip, not from the label's text, so
            // the expected strings depend on the tool tip beginning with the title.
            std::string text = indent + row.toolTip().split('\n').value(0).toStdString();
            if (row.metaLabel() && !row.metaLabel()->text().isEmpty())
                text += " (" + row.metaLabel()->text().toStdString() + ")";
            // A disabled button is marked inside the brackets: a nested row that is quitting reads
            // "  XTerm [Quitting… off]", a pressable one "  Stubborn [Quit]".
            if (row.button())
                text += " [" + row.button()->text().toStdString() + (row.button()->isEnabled() ? "]" : " off]");
            shown.push_back(text);
        }
        // The nested call is why the helper is a std::function: a plain lambda held in an auto
        // variable could not name itself.
        for (const DevWatchRowView* child : row.children())
            add(*child, indent + "  ");
    };
    for (const DevWatchRowView* row : view.rowViews())
        add(*row, "");
    return shown;
}

/// A panel on screen with the keyboard, its callbacks recorded.
struct PanelRig {
    // The order of these members matters: view is bound to the panel's controls, so the panel has
    // to be constructed before it.
    DevWatchPanel panel;
    DevWatchPanelView& view = *panel.controls;
    std::vector<std::string> log;

    PanelRig() {
        // These callbacks hold the rig's address, and the rows hold the address of its log, so a
        // rig must stay where it was built and not be copied or moved.
        view.onClose = [this] { log.push_back("close"); };
        view.onSettings = [this] { log.push_back("settings"); };
        view.onAwake = [this](bool on) { log.push_back(on ? "awake on" : "awake off"); };
    }
    // The frame takes the preferred height as it stands at this moment, so rows given before the
    // call count towards it. The assertion returns from this function alone: if the window never
    // becomes active, the failure is recorded and the calling test still runs on.
    void show() {
        panel.setFrame(Rect(100, 100, DevWatchPanelView::standardWidth, view.preferredHeight()));
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    }
    // Each call builds new rows with the same texts, so giving them to update twice is no visible
    // change. The tests rely on the order: index 0 is the heading, 1 the shop server, 2 the vite
    // server.
    std::vector<DevWatchPanelRow> rows() {
        return {section("DEV SERVERS"), server("1:7:3000", ":3000  shop", &log),
                server("2:8:5173", ":5173  vite", &log)};
    }
    // Qt reports the focus widget for the whole application and returns null while no window has
    // the keyboard, so show() has to come first.
    QWidget* focused() const { return QApplication::focusWidget(); }
};

} // namespace

TEST(DevWatchPanelView, HeightFollowsTheRowsBetweenItsBounds) {
    PanelRig rig;
    // With no rows at all the panel still keeps a height of 174, its lower bound in this test.
    rig.view.update({}, "Reading network\u2026", false);
    EXPECT_EQ(rig.view.preferredHeight(), 174);
    EXPECT_EQ(rig.view.height(), 174);

    // Ten detail rows and one plain: 500 points of rows, more than the list shows.
    std::vector<DevWatchPanelRow> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(server(std::to_string(i), ":" + std::to_string(3000 + i), &rig.log));
    DevWatchPanelRow plain;
    plain.title = "Nothing";
    rows.push_back(plain);
    rig.view.update(rows, "", false);
    // Ten rows with a detail line at 48 and one plain row at 34 make 480 + 34 = 514 for the
    // document, which is not cut by the panel's own limit.
    EXPECT_EQ(rig.view.document()->height(), 514);
    EXPECT_EQ(rig.view.preferredHeight(), 510);
    // The panel stops at 510 and 126 of that lies outside the list, which leaves 384 for 514
    // points of rows, so the list has to scroll.
    EXPECT_EQ(rig.view.scroll()->height(), 510 - 126);
}

TEST(DevWatchRowView, HeightsByKind) {
    DevWatchPanelRow plain;
    plain.title = "x";
    DevWatchPanelRow detail = plain;
    detail.detail = "d";
    DevWatchPanelRow list;
    list.children = std::vector<DevWatchPanelRow>(12, plain);
    DevWatchPanelRow few;
    // An assigned but empty vector still makes this row a list, unlike a row whose children were
    // never set. It takes the height of one row, 34, instead of collapsing to nothing.
    few.children = std::vector<DevWatchPanelRow>{};
    EXPECT_EQ(DevWatchRowView::heightFor(section("APPS"), 326), 32);
    EXPECT_EQ(DevWatchRowView::heightFor(plain, 326), 34);
    EXPECT_EQ(DevWatchRowView::heightFor(detail, 326), 48);
    // Twelve plain children would need 12 × 34 = 408; the list stops at eight of them, 272, and
    // scrolls the rest.
    EXPECT_EQ(DevWatchRowView::heightFor(list, 326), 8 * 34);
    EXPECT_EQ(DevWatchRowView::heightFor(few, 326), 34);
}

TEST(DevWatchPanelView, SameRowsKeepTheViewsButShowTheNewStatus) {
    PanelRig rig;
    auto rows = rig.rows();
    rig.view.update(rows, "first", false);
    // The pointers are kept to tell reused views from rebuilt ones. They are compared and never
    // followed after an update, since a rebuild may have destroyed the views.
    const auto views = rig.view.rowViews();
    ASSERT_EQ(views.size(), 3u);

    // Icons, hints and callbacks are not part of what the rows show as text.
    rows[1].icon = QImage(16, 16, QImage::Format_ARGB32);
    rows[1].openHint = "Go";
    rows[2].action = [] {};
    rig.view.update(rows, "second", true);
    EXPECT_EQ(rig.view.rowViews(), views);
    EXPECT_EQ(rig.view.statusLabel()->text().toStdString(), "second");
    EXPECT_TRUE(rig.view.awakeSwitch()->isChecked());

    // The meta text is visible, so this difference must give the row a new view, where the changes
    // to icon, hint and callback above did not.
    rows[2].meta = "up 6m";
    rig.view.update(rows, "second", true);
    EXPECT_NE(rig.view.rowViews()[2], views[2]);
}

TEST(DevWatchPanelView, FocusStaysOnTheSameControlAcrossARebuild) {
    PanelRig rig;
    auto rows = rig.rows();
    rig.view.update(rows, "", false);
    rig.show();
    // Each id is the row's identity with ":open" for the row itself or ":action" for its button,
    // in the order of the screen. The heading adds none.
    ASSERT_EQ(rig.view.rowButtonIDs(),
              (std::vector<std::string>{"1:7:3000:open", "1:7:3000:action", "2:8:5173:open", "2:8:5173:action"}));
    // Index 3 is "2:8:5173:action", the button of the second server.
    rig.view.rowButtons()[3]->setFocus();

    rows[1].meta = "up 9m";
    rig.view.update(rows, "", false);
    // The button is looked up again after the update, because the focus has to land on the control
    // that now stands for the same id, whichever widget that is.
    EXPECT_EQ(rig.focused(), rig.view.rowButtons()[3]);

    // The row keeps its identity but its button can no longer be pressed: the switch takes the keyboard.
    rows[2].enabled = false;
    rows[2].actionTitle = "Stopping";
    rig.view.update(rows, "", false);
    EXPECT_EQ(rig.view.rowButtonIDs(), (std::vector<std::string>{"1:7:3000:open", "1:7:3000:action", "2:8:5173:open"}));
    EXPECT_EQ(rig.focused(), rig.view.awakeSwitch());
}

TEST(DevWatchPanelView, TabGoesRoundRowsSwitchSettingsAndClose) {
    PanelRig rig;
    auto rows = rig.rows();
    // Disabling the second server takes its button out of the loop, which leaves three stops among
    // the rows: open and action for the first server, open for the second.
    rows[2].enabled = false;
    rig.view.update(rows, "", false);
    rig.show();
    const std::vector<QWidget*> expected{rig.view.rowButtons()[0], rig.view.rowButtons()[1],  rig.view.rowButtons()[2],
                                         rig.view.awakeSwitch(),   rig.view.settingsButton(), rig.view.closeButton()};
    EXPECT_EQ(rig.view.keyLoop(), expected);
    expected[0]->setFocus();
    // The loop presses Tab six times for six stops. At i = 6 the index 6 % 6 is 0, which checks
    // that the last stop, the close button, leads back to the first row.
    for (std::size_t i = 1; i <= expected.size(); ++i) {
        QTest::keyClick(rig.focused(), Qt::Key_Tab);
        EXPECT_EQ(rig.focused(), expected[i % expected.size()]) << "after " << i << " tabs";
    }
}

TEST(DevWatchPanelView, OpenableRowsOpenByMouseAndKeys) {
    PanelRig rig;
    rig.view.update(rig.rows(), "", false);
    rig.show();
    // The row widget is itself the control that opens, so it has its own accessible name and takes
    // clicks, focus and keys separately from the button inside it.
    DevWatchRowView* row = rig.view.rowViews()[1];
    EXPECT_EQ(row->accessibleName().toStdString(), "Open localhost, :3000  shop, node  \u00b7  ~/shop");
    EXPECT_EQ(row->button()->accessibleName().toStdString(), "Stop :3000  shop, node  \u00b7  ~/shop");

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_EQ(rig.log, (std::vector<std::string>{"open 1:7:3000"}));
    // A press that leaves the row before it is released opens nothing.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 30));
    // The row is 48 high, so y = 90 lies below it, while the press at y = 30 was inside.
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(20, 90));
    EXPECT_EQ(rig.log.size(), 1u);

    row = rig.view.rowViews()[1];
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        row->setFocus();
        QTest::keyClick(row, key);
    }
    // One entry from the mouse click and one from each of the three keys make four; the press that
    // was dragged away added none.
    EXPECT_EQ(rig.log.size(), 4u);
    QTest::mouseClick(row->button(), Qt::LeftButton);
    EXPECT_EQ(rig.log.back(), "stop 1:7:3000");
}

TEST(DevWatchPanelView, QuestionModeTakesTheListAndIgnoresUpdates) {
    PanelRig rig;
    rig.view.update(rig.rows(), "net", false);
    rig.show();
    std::vector<std::string> answers;
    rig.view.confirm(
        "Stop", "node", ":3000 \u00b7 ~/shop", [&] { answers.push_back("proceed"); },
        [&] { answers.push_back("cancel"); });
    EXPECT_TRUE(rig.view.confirming());
    EXPECT_EQ(rig.view.heading()->text().toStdString(), "Stop node?");
    EXPECT_EQ(rig.view.statusLabel()->text().toStdString(), ":3000 \u00b7 ~/shop");
    // A question needs less room than a list: 128 is below even the 174 of a panel with no rows.
    EXPECT_EQ(rig.view.preferredHeight(), 128);
    EXPECT_EQ(rig.view.rowButtonIDs(), (std::vector<std::string>{"cancel", "proceed"}));
    // Cancel has the keyboard from the start, so a Return pressed straight away declines and does
    // not stop the process.
    EXPECT_EQ(rig.focused(), rig.view.confirmationButtons()->cancel());
    for (QWidget* hidden : std::initializer_list<QWidget*>{rig.view.awakeSwitch(), rig.view.awakeLabel(),
                                                           rig.view.awakeNote(), rig.view.settingsButton()})
        EXPECT_TRUE(hidden->isHidden());
    EXPECT_EQ(rig.view.keyLoop(),
              (std::vector<QWidget*>{rig.view.confirmationButtons()->cancel(),
                                     rig.view.confirmationButtons()->proceed(), rig.view.closeButton()}));

    // The whole update is dropped while the question stands: not just the rows but also the status
    // text and the awake state, which is why the switch is still off although true was passed.
    rig.view.update({}, "other", true);
    EXPECT_EQ(rig.view.statusLabel()->text().toStdString(), ":3000 \u00b7 ~/shop");
    EXPECT_FALSE(rig.view.awakeSwitch()->isChecked());
    EXPECT_NE(rig.view.confirmationButtons(), nullptr);

    // Escape answers the question and does not close; Return presses the focused button.
    QTest::keyClick(rig.focused(), Qt::Key_Escape);
    // Answering does not end question mode by itself. The buttons are still there for the Return
    // below, and the list comes back after clearConfirmation and a new update.
    EXPECT_EQ(answers, (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(rig.log.empty());
    rig.view.confirmationButtons()->proceed()->setFocus();
    QTest::keyClick(rig.focused(), Qt::Key_Return);
    EXPECT_EQ(answers.back(), "proceed");

    rig.view.clearConfirmation();
    EXPECT_EQ(rig.view.heading()->text().toStdString(), "Zozuz");
    EXPECT_FALSE(rig.view.awakeSwitch()->isHidden());
    // The same rows as before the question are built again.
    rig.view.update(rig.rows(), "net", false);
    EXPECT_EQ(rig.view.rowViews().size(), 3u);
    EXPECT_EQ(rig.view.confirmationButtons(), nullptr);
    QTest::keyClick(rig.view.rowButtons()[0], Qt::Key_Escape);
    // Outside a question Escape closes the panel. The log holds this single entry, which also
    // shows that no server's own action ran while the question was answered.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"close"}));
}

TEST(DevWatchPanelView, NestedListShowsEightRowsAndKeepsItsOffset) {
    PanelRig rig;
    DevWatchPanelRow apps;
    apps.identity = "apps-list";
    apps.children.emplace();
    for (int i = 0; i < 12; ++i) {
        DevWatchPanelRow app;
        app.title = "App " + std::to_string(i);
        app.identity = "app:" + std::to_string(i);
        app.actionTitle = "Quit";
        apps.children->push_back(app);
    }
    rig.view.update({section("APPS"), apps}, "", false);
    DevWatchRowView* list = rig.view.rowViews()[1];
    ASSERT_NE(list->childScroll(), nullptr);
    EXPECT_EQ(list->height(), 8 * 34);
    // Nested rows take part in the keyboard order even when scrolled out of sight: twelve
    // applications with one button each give twelve ids, although eight fit.
    EXPECT_EQ(rig.view.rowButtonIDs().size(), 12u);
    // The offset is within range: 12 × 34 − 8 × 34 = 136 is the furthest the nested list can
    // scroll.
    list->childScroll()->verticalScrollBar()->setValue(60);

    apps.children->back().title = "App twelve";
    rig.view.update({section("APPS"), apps}, "", false);
    DevWatchRowView* rebuilt = rig.view.rowViews()[1];
    // A different pointer proves that the list was really rebuilt, so the offset checked next was
    // carried over and not simply left alone in the old view.
    ASSERT_NE(rebuilt, list);
    EXPECT_EQ(rebuilt->childScroll()->verticalScrollBar()->value(), 60);

    // The nested rows keep the row's whole width; their scroller stands over the ends of the buttons only.
    QScrollArea* nested = rebuilt->childScroll();
    EXPECT_EQ(nested->viewport()->width(), rebuilt->width());
    EXPECT_EQ(nested->horizontalScrollBar()->maximum(), 0);
    ASSERT_NE(rebuilt->childScroller(), nullptr);
    const QRect scroller = rebuilt->childScroller()->geometry();
    // QRect::right() is the last column inside the rectangle, left + width − 1, hence the − 1 for
    // a scroller flush with the row's edge.
    EXPECT_EQ(scroller.right(), rebuilt->width() - 1);
    for (const DevWatchRowView* app : rebuilt->children()) {
        EXPECT_LT(app->titleLabel()->geometry().right(), scroller.left());
        const QRect button = app->button()->geometry();
        const int text = QFontMetrics(app->button()->font()).horizontalAdvance(app->button()->text());
        // The scroller may cover the end of a button but not its caption. The caption is centred,
        // so its right end is the button's centre plus half the measured text width.
        EXPECT_LT(button.center().x() + text / 2, scroller.left());
    }
}

TEST(DevWatchPanelView, ALongListScrollsBesideItsRowsAndNeverSideways) {
    PanelRig rig;
    std::vector<DevWatchPanelRow> rows{section("DEV SERVERS")};
    // One heading and twenty detail rows come to 32 + 20 × 48 = 992, far more than the list can
    // show at once.
    for (int i = 0; i < 20; ++i)
        rows.push_back(server("s" + std::to_string(i), ":" + std::to_string(3000 + i), &rig.log));
    rig.view.update(rows, "", false);
    rig.show();
    QScrollArea* scroll = rig.view.scroll();
    DevWatchScroller* scroller = rig.view.scroller();
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);

    // The rows keep the whole width of the list, their right-hand texts whole.
    EXPECT_EQ(scroll->viewport()->width(), DevWatchPanelView::listWidth);
    EXPECT_EQ(rig.view.document()->width(), scroll->viewport()->width());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    const DevWatchRowView* first = rig.view.rowViews()[1];
    EXPECT_LE(first->metaLabel()->geometry().right(), scroll->viewport()->width());
    EXPECT_LE(first->button()->geometry().right(), scroll->viewport()->width());

    // Hidden until the pointer comes over the list; then beside the rows, on the bubble.
    EXPECT_FALSE(scroller->isVisible());
    QEnterEvent enter(QPointF(40, 80), QPointF(40, 80), QPointF(140, 180));
    // The event goes to the list's viewport, since the scroller reacts to the pointer over the
    // list; the tests about held rows send theirs to the view as a whole.
    QCoreApplication::sendEvent(scroll->viewport(), &enter);
    EXPECT_TRUE(scroller->isVisible());
    EXPECT_FALSE(scroller->geometry().intersects(scroll->geometry()));
    EXPECT_TRUE(QRectF(scroller->geometry())
                    .intersects(QRectF(rig.view.bubble().minX(), 0, rig.view.bubble().width(), rig.view.height())));
    EXPECT_FALSE(scroller->knob().isEmpty());

    // The wheel over the rows scrolls them; the knob follows.
    const QRect top = scroller->knob();
    // In Qt's wheel units −120 is one notch towards the end of the content, so both the scroll
    // value and the knob's top must grow.
    QWheelEvent wheel(QPointF(100, 100), scroll->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    EXPECT_GT(scroller->knob().top(), top.top());

    // Dragging the knob to the bottom shows the last row.
    const QPoint grip = scroller->knob().center();
    QTest::mousePress(scroller, Qt::LeftButton, {}, grip);
    // The target lies 50 points below the scroller, so the drag also checks that the value stops
    // at the maximum. A move event names no button as its cause and reports the left one as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip.x(), scroller->height() + 50), QPointF(), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scroller, &move);
    QTest::mouseRelease(scroller, Qt::LeftButton, {}, QPoint(grip.x(), scroller->height() + 50));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());

    // Away from the list it lingers a moment, then hides itself.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(scroll->viewport(), &leave);
    EXPECT_TRUE(scroller->isVisible());
    // The 5000 milliseconds are a limit on the waiting, not the length of the delay; the wait ends
    // as soon as the scroller is hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scroller->isVisible(); }, 5000));

    // A rebuild that gives the keyboard back to a right-hand button leaves the rows where they stand.
    rig.view.rowButtons().back()->setFocus();
    rows.back().meta = "up 9m";
    rig.view.update(rows, "", false);
    EXPECT_EQ(rig.focused(), rig.view.rowButtons().back());
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
    for (const DevWatchRowView* row : rig.view.rowViews())
        EXPECT_EQ(row->mapTo(scroll->viewport(), QPoint(0, 0)).x(), 0);
}

TEST(DevWatchPanelView, SwitchSettingsAndCloseReachTheirCallbacks) {
    PanelRig rig;
    rig.view.update({}, "", false);
    rig.show();
    QTest::mouseClick(rig.view.awakeSwitch(), Qt::LeftButton);
    // Setting the switch from code must not be reported as a user's choice: the log below has no
    // "awake off" between "awake on" and "settings".
    rig.view.setAwake(false);
    QTest::mouseClick(rig.view.settingsButton(), Qt::LeftButton);
    QTest::mouseClick(rig.view.closeButton(), Qt::LeftButton);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"awake on", "settings", "close"}));
}

TEST(DevWatchPanelView, PointerKeepsInsideTheBody) {
    PanelRig rig;
    rig.view.update({}, "", false);
    rig.view.setPointerOnLeft(true);
    // This position is outside the panel on purpose; the view has to bring the pointer back to the
    // nearest place where it still joins the body.
    rig.view.setPointerY(-50);
    rig.panel.setFrame(Rect(0, 0, DevWatchPanelView::standardWidth, rig.view.preferredHeight()));
    QImage image(rig.view.size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is cleared first. Rendering with DrawChildren alone
    // leaves out the window background, so an alpha above zero means that something was really
    // painted there.
    image.fill(Qt::transparent);
    rig.view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The pointer juts out left of the body, 24 points above its bottom edge (174 − 7 − 24 from the top).
    const int tipY = 174 - 7 - 24;
    // The bubble starts at x = 17, so paint in column 10 can come from the pointer alone. Its tip
    // is at 174 − 7 − 24 = 143, and twelve points lower, at 155, the column is empty again.
    EXPECT_NE(qAlpha(image.pixel(10, tipY)), 0);
    EXPECT_EQ(qAlpha(image.pixel(10, tipY + 12)), 0);
    EXPECT_EQ(rig.view.bubble().minX(), 17);
}

TEST(DevWatchPanelView, RowsHoldStillWhileThePointerIsOverThePanel) {
    PanelRig rig;
    int reflowed = 0;
    // Counts the rows that appear late, on the pointer's leaving, when no call to update tells the
    // owner that the height may have changed.
    rig.view.onRowsReflowed = [&] { ++reflowed; };
    rig.show();
    rig.view.update(rig.rows(), "first", false);
    const auto views = rig.view.rowViews();
    ASSERT_EQ(views.size(), 3u);
    const QRect aimed = views[2]->geometry();
    const int height = rig.view.height();

    QEnterEvent enter(QPointF(40, 80), QPointF(40, 80), QPointF(140, 180));
    QCoreApplication::sendEvent(&rig.view, &enter);
    ASSERT_TRUE(rig.view.pointerInside());
    // A section that comes at the top would push every row down: it waits, and the status still changes.
    auto busy = rig.rows();
    // The heading and the server above the others would shift them by 32 + 48 = 80 points, so the
    // row aimed at would no longer be under the pointer.
    busy.insert(busy.begin(), {section("BUSY RIGHT NOW"), server("9:9:0", "cc1plus", &rig.log)});
    rig.view.update(busy, "second", true);
    EXPECT_EQ(rig.view.rowViews(), views);
    EXPECT_EQ(rig.view.rowViews()[2]->geometry(), aimed);
    EXPECT_EQ(rig.view.height(), height);
    EXPECT_EQ(rig.view.statusLabel()->text().toStdString(), "second");
    EXPECT_TRUE(rig.view.awakeSwitch()->isChecked());
    EXPECT_TRUE(rig.view.holdingRows());
    EXPECT_EQ(reflowed, 0);

    // The section went again before the pointer left: nothing is left to show.
    rig.view.update(rig.rows(), "third", true);
    // Held rows are measured against what is on screen: once a sample equals the shown rows, the
    // waiting one is dropped and not kept for later.
    EXPECT_FALSE(rig.view.holdingRows());
    rig.view.update(busy, "fourth", true);
    EXPECT_TRUE(rig.view.holdingRows());

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&rig.view, &leave);
    EXPECT_FALSE(rig.view.holdingRows());
    EXPECT_EQ(reflowed, 1);
    // The sample from "fourth" is shown now: the three rows from before plus the two at the top.
    ASSERT_EQ(rig.view.rowViews().size(), 5u);
    EXPECT_GT(rig.view.height(), height);

    // Away from the panel a change shows at once.
    rig.view.update(rig.rows(), "fifth", true);
    EXPECT_EQ(rig.view.rowViews().size(), 3u);
    // The count stays at one, because rows that update shows by itself are not announced through
    // the callback.
    EXPECT_EQ(reflowed, 1);
}

TEST(DevWatchPanelView, ARowAddedBelowTheLastShowsAtOnceUnderThePointerWhenThePanelKeepsItsHeight) {
    struct Case {
        const char* name;
        int servers;
        /// The panel keeps its height (the list scrolls), so no row on screen moves.
        bool atOnce;
    };
    // Ten servers take 32 + 480 = 512 points, more than the 384 of the list, so the panel is
    // already at its limit and a further row just lengthens the scrolled part. Two servers take
    // 128, so a further row would make the panel itself grow.
    for (const Case& each : {Case{"a list that scrolls", 10, true}, Case{"a list that grows", 2, false}}) {
        SCOPED_TRACE(each.name);
        PanelRig rig;
        std::vector<DevWatchPanelRow> rows{section("DEV SERVERS")};
        for (int i = 0; i < each.servers; ++i)
            rows.push_back(server(std::to_string(i), ":" + std::to_string(3000 + i), &rig.log));
        rig.view.update(rows, "first", false);
        rig.show();
        const auto views = rig.view.rowViews();
        std::vector<QRect> places;
        for (const auto* view : views)
            places.push_back(view->geometry());
        const int height = rig.view.height();
        QEnterEvent enter(QPointF(40, 80), QPointF(40, 80), QPointF(140, 180));
        QCoreApplication::sendEvent(&rig.view, &enter);

        DevWatchPanelRow message;
        message.title = "shop came back. Something restarts it automatically.";
        rows.push_back(message);
        rig.view.update(rows, "second", false);
        EXPECT_EQ(rig.view.holdingRows(), !each.atOnce);
        EXPECT_EQ(rig.view.height(), height);
        const auto now = rig.view.rowViews();
        ASSERT_EQ(now.size(), views.size() + (each.atOnce ? 1 : 0));
        for (std::size_t i = 0; i < views.size(); ++i)
            EXPECT_EQ(now[i]->geometry(), places[i]) << i;
        const auto titles = shownRows(rig.view);
        // The message has neither meta nor button, so its line in shownRows is exactly its title
        // and can be counted by equality.
        EXPECT_EQ(std::count(titles.begin(), titles.end(), message.title), each.atOnce ? 1 : 0);
    }
}

TEST(DevWatchPanelView, ARowsNewStateShowsAtOnceUnderThePointer) {
    PanelRig rig;
    rig.show();
    rig.view.update(rig.rows(), "first", false);
    const QRect aimed = rig.view.rowViews()[2]->geometry();
    QEnterEvent enter(QPointF(40, 80), QPointF(40, 80), QPointF(140, 180));
    QCoreApplication::sendEvent(&rig.view, &enter);
    ASSERT_TRUE(rig.view.pointerInside());
    // The row is fetched anew at each call, since an update may have put another view in its
    // place.
    const auto button = [&rig] {
        const DevWatchRowView* row = rig.view.rowViews()[2];
        return row->button()->text().toStdString() + (row->button()->isEnabled() ? "" : " off");
    };

    // The server that was asked to stop: its row changes where it stands, each time at once.
    auto stopping = rig.rows();
    stopping[2].actionTitle = "Stopping";
    stopping[2].enabled = false;
    rig.view.update(stopping, "second", false);
    EXPECT_FALSE(rig.view.holdingRows());
    EXPECT_EQ(button(), "Stopping off");
    // Starting again from fresh rows makes the button enabled once more, so this sample goes from
    // "Stopping off" to a pressable "Force".
    auto force = rig.rows();
    force[2].actionTitle = "Force";
    force[2].meta = "up 6m";
    rig.view.update(force, "third", false);
    EXPECT_FALSE(rig.view.holdingRows());
    EXPECT_EQ(button(), "Force");
    EXPECT_EQ(rig.view.rowViews()[2]->metaLabel()->text().toStdString(), "up 6m");
    EXPECT_EQ(rig.view.rowViews()[2]->geometry(), aimed);

    // Rows that trade places, or a row that grows, would move under the pointer: they wait for it to leave.
    auto swapped = force;
    std::swap(swapped[1], swapped[2]);
    rig.view.update(swapped, "fourth", false);
    EXPECT_TRUE(rig.view.holdingRows());
    // Had the swap been shown, index 2 would now hold the shop server with its "Stop" button.
    EXPECT_EQ(button(), "Force");
    auto taller = force;
    // With full details the 400 characters wrap over several lines, so the first server grows and
    // would push the second one down.
    taller[1].fullDetails = true;
    taller[1].detail = std::string(400, 'x');
    rig.view.update(taller, "fifth", false);
    EXPECT_TRUE(rig.view.holdingRows());
    EXPECT_EQ(rig.view.rowViews()[2]->geometry(), aimed);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&rig.view, &leave);
    EXPECT_FALSE(rig.view.holdingRows());
    // The latest held sample is the one that appears: the servers are in their former order, and
    // the taller first one has moved the second down.
    EXPECT_GT(rig.view.rowViews()[2]->geometry().top(), aimed.top());
}

TEST(DevWatchPanelView, AMixedSampleChangesTheRowsOnScreenAndHoldsTheRowsThatMove) {
    PanelRig rig;
    rig.show();
    auto shop = server("1:7:3000", ":3000  shop", &rig.log);
    auto vite = server("2:8:5173", ":5173  vite", &rig.log);
    const std::vector<DevWatchPanelRow> first{section("DEV SERVERS"),
                                              shop,
                                              vite,
                                              section("APPS"),
                                              appsList({appRow("XTerm", "Quit"), appRow("Stubborn", "Quit")}),
                                              section("BUSY RIGHT NOW"),
                                              busyRow("cc1plus  \u00b7  90% CPU")};
    rig.view.update(first, "first", false);
    const auto geometries = [&rig] {
        std::vector<QRect> frames;
        for (const DevWatchRowView* row : rig.view.rowViews())
            frames.push_back(row->geometry());
        return frames;
    };
    const auto aimed = geometries();
    const int height = rig.view.height();
    QEnterEvent enter(QPointF(40, 80), QPointF(40, 80), QPointF(140, 180));
    QCoreApplication::sendEvent(&rig.view, &enter);
    ASSERT_TRUE(rig.view.pointerInside());

    // One sample brings a new server above the stopping one, a new application in the nested list, the stubborn
    // server's Force with its uptime, the quitting application, and a busy process's new load.
    auto stopping = vite;
    stopping.actionTitle = "Force";
    stopping.meta = "up 6m";
    // The callback is exchanged together with the button text, so that the click further down can
    // tell whether the row on screen took over the new action.
    stopping.action = [&rig] { rig.log.push_back("force 2:8:5173"); };
    const std::vector<DevWatchPanelRow> mixed{
        section("DEV SERVERS"),
        shop,
        server("3:9:8080", ":8080  blog", &rig.log),
        stopping,
        section("APPS"),
        appsList({appRow("XTerm", "Quitting\u2026", false), appRow("Editor", "Quit"), appRow("Stubborn", "Quit")}),
        section("BUSY RIGHT NOW"),
        busyRow("cc1plus  \u00b7  97% CPU")};
    rig.view.update(mixed, "second", false);
    // A sample can be shown in part. Rows that keep their place and height are updated now, while
    // the blog server and the Editor application, which would move others, keep the rest of the
    // sample waiting.
    EXPECT_TRUE(rig.view.holdingRows());
    EXPECT_EQ(geometries(), aimed);
    EXPECT_EQ(rig.view.height(), height);
    EXPECT_EQ(shownRows(rig.view),
              (std::vector<std::string>{"DEV SERVERS", ":3000  shop (up 5m) [Stop]", ":5173  vite (up 6m) [Force]",
                                        "APPS", "  XTerm [Quitting\u2026 off]", "  Stubborn [Quit]", "BUSY RIGHT NOW",
                                        "cc1plus  \u00b7  97% CPU (up 2m)"}));
    // The rows on screen act on what the sample says of them.
    rig.view.rowViews()[2]->button()->click();
    // The entry is "force" and not "stop": the row took the callback along with the text, so a
    // press does what its button says.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"force 2:8:5173"}));

    // A row that would change its height, and a row whose place among the rows without an identity is taken by
    // another, keep what they show until the pointer leaves.
    auto shorter = stopping;
    // Without a detail line the row would shrink from 48 to 34. It waits as a whole, so its new
    // uptime is held back too and the screen stays at "up 6m".
    shorter.detail.clear();
    shorter.meta = "up 7m";
    auto moved = mixed;
    // Index 3 is the vite server in the new sample, since the blog server now stands before it; on
    // screen it is still the row at index 2.
    moved[3] = shorter;
    moved.push_back(busyRow("ld  \u00b7  60% CPU"));
    moved[7] = busyRow("cc1plus  \u00b7  99% CPU");
    rig.view.update(moved, "third", false);
    EXPECT_TRUE(rig.view.holdingRows());
    EXPECT_EQ(geometries(), aimed);
    EXPECT_EQ(shownRows(rig.view)[2], ":5173  vite (up 6m) [Force]");
    // shownRows counts printed lines, nested ones included and the list row itself left out, so
    // this 7 is not an index to be used with rowViews in general.
    EXPECT_EQ(shownRows(rig.view)[7], "cc1plus  \u00b7  97% CPU (up 2m)");

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&rig.view, &leave);
    EXPECT_FALSE(rig.view.holdingRows());
    EXPECT_EQ(shownRows(rig.view),
              (std::vector<std::string>{"DEV SERVERS", ":3000  shop (up 5m) [Stop]", ":8080  blog (up 5m) [Stop]",
                                        ":5173  vite (up 7m) [Force]", "APPS", "  XTerm [Quitting\u2026 off]",
                                        "  Editor [Quit]", "  Stubborn [Quit]", "BUSY RIGHT NOW",
                                        "cc1plus  \u00b7  99% CPU (up 2m)", "ld  \u00b7  60% CPU (up 2m)"}));
}

TEST(DevWatchPanelView, AClickUnderWayHoldsTheRowsUntilItsRelease) {
    PanelRig rig;
    rig.show();
    rig.view.update(rig.rows(), "first", false);
    QEnterEvent enter(QPointF(40, 80), QPointF(40, 80), QPointF(140, 180));
    QCoreApplication::sendEvent(&rig.view, &enter);
    DevWatchRowView* aimed = rig.view.rowViews()[2];
    // The press is left open on purpose. Replacing the row now would take away the button that is
    // waiting for its release, and the click would be lost.
    QTest::mousePress(aimed->button(), Qt::LeftButton);

    // The row's uptime ticks between the press and the release: the row under the press stays.
    auto later = rig.rows();
    later[2].meta = "up 6m";
    rig.view.update(later, "second", false);
    // A new uptime alone would normally show at once, even under the pointer; here the open press
    // is what holds it back.
    EXPECT_TRUE(rig.view.holdingRows());
    EXPECT_EQ(rig.view.rowViews()[2], aimed);
    EXPECT_EQ(rig.view.statusLabel()->text().toStdString(), "second");

    // A new server comes too: after the release the row shows its new uptime where it stands, and the new row
    // waits for the pointer to leave.
    auto more = later;
    more.push_back(server("3:9:8080", ":8080  blog", &rig.log));
    rig.view.update(more, "third", false);
    EXPECT_EQ(rig.view.rowViews()[2], aimed);

    QTest::mouseRelease(aimed->button(), Qt::LeftButton);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"stop 2:8:5173"}));
    // The row is not replaced within the release itself but a little later, so the event loop has
    // to run. From here on the old pointer is compared but not followed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.view.rowViews()[2] != aimed; }, 5000));
    EXPECT_EQ(rig.view.rowViews()[2]->metaLabel()->text().toStdString(), "up 6m");
    EXPECT_EQ(rig.view.rowViews().size(), 3u);
    // Releasing the button frees the change that moves nothing; the added server still waits,
    // because the pointer remains over the panel.
    EXPECT_TRUE(rig.view.holdingRows());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&rig.view, &leave);
    EXPECT_FALSE(rig.view.holdingRows());
    EXPECT_EQ(rig.view.rowViews().size(), 4u);
}

TEST(DevWatchPanelView, AHiddenPanelShowsNewRowsAtOnce) {
    PanelRig rig;
    rig.show();
    rig.view.update(rig.rows(), "first", false);
    // The flag is set directly and stays set while the panel is hidden, so the update below shows
    // that a hidden panel does not hold rows even when the pointer counts as inside.
    rig.view.setPointerInside(true);
    rig.panel.hide();
    auto fewer = rig.rows();
    fewer.pop_back();
    rig.view.update(fewer, "second", false);
    EXPECT_FALSE(rig.view.holdingRows());
    EXPECT_EQ(rig.view.rowViews().size(), 2u);
}

TEST(DevWatchPanelView, WhatTheUserDidShowsAtOnceUnderThePointer) {
    PanelRig rig;
    rig.show();
    rig.view.update(rig.rows(), "first", false);
    rig.view.setPointerInside(true);
    auto sampled = rig.rows();
    // Dropping the last server would change the panel's height, so this sample is held and three
    // rows stay on screen.
    sampled.pop_back();
    rig.view.update(sampled, "second", false);
    ASSERT_TRUE(rig.view.holdingRows());
    ASSERT_EQ(rig.view.rowViews().size(), 3u);

    // The user's own click changed a row: it shows now, and the held sample is not shown over it later.
    auto clicked = sampled;
    clicked[1].actionTitle = "Stopping";
    clicked[1].enabled = false;
    // The user cause passes over the hold, even for a change in the number of rows, and discards
    // the waiting sample.
    rig.view.update(clicked, "third", false, DevWatchPanelView::Cause::user);
    EXPECT_FALSE(rig.view.holdingRows());
    const auto views = rig.view.rowViews();
    ASSERT_EQ(views.size(), 2u);
    ASSERT_TRUE(views[1]->button());
    EXPECT_EQ(views[1]->button()->text().toStdString(), "Stopping");
    EXPECT_FALSE(views[1]->button()->isEnabled());
    rig.view.setPointerInside(false);
    // The pointer's leaving has nothing left to show, so the very same views remain. A leftover
    // sample would have turned "Stopping" back into "Stop".
    EXPECT_EQ(rig.view.rowViews(), views);
}

TEST(DevWatchRowView, TextsStandClearOfTheHoverEdgeAndTheFocusRing) {
    std::vector<std::string> log;
    DevWatchPanelRow openable = server("1:7:3000", ":3000  shop", &log);
    openable.detail = "python3  \u00b7  ~/shop";
    DevWatchPanelRow withIcon = openable;
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    withIcon.icon = icon;
    DevWatchPanelRow wrapped = openable;
    wrapped.fullDetails = true;
    DevWatchPanelRow plain;
    plain.title = "Not opened: xdg-open missing or failed.";
    // The four kinds cover the layouts that could place a text differently: an openable row, the
    // same with an icon, one with wrapped details, and a plain message.
    for (const auto& [name, row] : std::vector<std::pair<std::string, DevWatchPanelRow>>{
             {"openable", openable}, {"icon", withIcon}, {"wrapped", wrapped}, {"plain", plain}}) {
        const int height = static_cast<int>(DevWatchRowView::heightFor(row, 326));
        // The view is built on its own, without a panel, at the height that heightFor gives for
        // the same width, as the list would do it.
        DevWatchRowView view(row, DialoguePalette::zozed, false, QRect(0, 0, 326, height));
        // The ring is stroked one point in, a point wide; the hover fill ends at the row's edge.
        const int clear = 4;
        for (const QLabel* label : view.findChildren<QLabel*>()) {
            // The meta text stands at the right-hand end of the row, so its left edge says nothing
            // about the margin checked here.
            if (label == view.metaLabel()) continue;
            EXPECT_GE(label->geometry().left(), clear) << name << " " << label->text().toStdString();
        }
    }
    // Section headings stay flush with the panel's heading.
    DevWatchRowView heading(section("DEV SERVERS"), DialoguePalette::zozed, false, QRect(0, 0, 326, 32));
    EXPECT_EQ(heading.titleLabel()->geometry().left(), 0);
}
