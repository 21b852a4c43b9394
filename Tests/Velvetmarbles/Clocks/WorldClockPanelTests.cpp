/*
 * Exercises the world clock panel from its single rows and result buttons up to keys sent through
 * a real window. PanelRig replaces the panel's surroundings with callbacks that write to one call
 * log, so a test reads the order of searches, replacements, settings and close requests from it. A
 * replacement runs from a chosen row through the search field and the result buttons to the
 * replace callback, which ends it. Tests that look at keyboard focus or send window keys must call
 * show() first; the others work on the hidden panel. The last tests measure the hint under the
 * rows, whose length decides the panel's height.
 */
#include "Characters/DialoguePainting.hpp"
#include "Clocks/ClockResultButton.hpp"
#include "Clocks/ClockRowView.hpp"
#include "Clocks/WorldClockPanel.hpp"
#include "Clocks/WorldClockPanelView.hpp"

#include "DesktopFont.hpp"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The shared tower: a home row followed by two pinned ones. The index matters to the tests, 0
// being home, 1 Tokyo and 2 London. The times use a narrow no-break space before the day period.
std::vector<ClockPanelRow> towerRows() {
    return {{"Etc/UTC", "UTC", "9:41\u202FPM", "Home", true},
            {"Asia/Tokyo", "Tokyo", "6:41\u202FAM", "Tue, Mar 3 · 9 hrs ahead", false},
            {"Europe/London", "London", "9:41\u202FPM", "Same time", false}};
}

std::vector<WorldClockCity> cities(std::initializer_list<const char*> identifiers) {
    std::vector<WorldClockCity> result;
    for (const char* identifier : identifiers)
        result.emplace_back(identifier);
    return result;
}

/// A panel with the tower's rows and a search that answers from a fixed list.
struct PanelRig {
    // The view belongs to the panel, so the panel has to be declared before the reference that is
    // bound to it.
    WorldClockPanel panel;
    WorldClockPanelView& view = *panel.clockView;
    std::vector<std::string> calls;
    std::vector<WorldClockCity> hits;

    PanelRig() {
        // The answer ignores the wording of the query: a query that isn't empty gets the whole of
        // hits. Leaving out the tower's cities and limiting the count are thus the view's work,
        // not the rig's.
        view.onSearch = [this](const std::string& query) {
            calls.push_back("search:" + query);
            return query.empty() ? std::vector<WorldClockCity>() : hits;
        };
        view.onTime = [](const WorldClockCity& city) { return city.name + " time"; };
        view.onReplace = [this](const std::string& oldID, const std::string& newID) {
            calls.push_back("replace:" + oldID + ">" + newID);
        };
        view.onSettings = [this] { calls.push_back("settings"); };
        view.onClose = [this] { calls.push_back("close"); };
        view.update(towerRows());
    }
    // Focus and window keys depend on an active window, so this waits for it. A failed assertion
    // leaves only this helper, not the calling test.
    void show() {
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    }
    void type(const QString& text) { view.searchField()->setText(text); }
    // Hands the key straight to the view's handler, without a window or focus. The result says
    // whether the panel took the key, which isn't the same as having done something with it.
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        return view.handleWindowKey(key, modifiers, repeat, view.closeButton()->hasFocus());
    }
};

/// Where the hint label draws its text, in the panel view's coordinates.
QRect drawnHint(const QLabel& hint) {
    const int flags = static_cast<int>(hint.alignment()) | (hint.wordWrap() ? Qt::TextWordWrap : 0);
    return hint.fontMetrics().boundingRect(hint.contentsRect(), flags, hint.text()).translated(hint.pos());
}

} // namespace

TEST(ClockRowView, TimeTextsSplitTheDayPeriodOff) {
    struct Case {
        const char* time;
        const char* large;
        const char* small;
    };
    // AM or PM, in either case, splits off when it ends the text after a narrow, no-break or plain
    // space, and that space is dropped. Other texts stay whole in the large part: "9 h 41" ends in
    // digits, and a period placed in front isn't moved.
    const Case cases[] = {
        {"9:41\u202FPM", "9:41", "PM"},
        {"9:41\u00A0AM", "9:41", "AM"},
        {"9:41 pm", "9:41", "pm"},
        {"21:41", "21:41", ""},
        {"9:41 PM extra", "9:41 PM extra", ""},
        {"9 h 41", "9 h 41", ""},
        {"午後 9:41", "午後 9:41", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto text = ClockRowView::timeText(QString::fromUtf8(c.time));
        EXPECT_EQ(text.large, QString::fromUtf8(c.large)) << c.time;
        EXPECT_EQ(text.small, QString::fromUtf8(c.small)) << c.time;
    }
    // Text from outside never becomes markup.
    const QString html = ClockRowView::timeHTML({QStringLiteral("<b>9</b>"), QString()}, DialoguePalette::zozed);
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
}

// Runs the same checks under two application fonts, because the figures change face when the
// digits are of unequal width while the day period doesn't. The second font is tried only if the
// machine has such a family.
TEST(ClockRowView, TheTimeAndItsDayPeriodAreInTheApplicationFont) {
    const std::string fixed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family().toStdString();
    struct Desktop {
        const char* what;
        QFont font;
        bool tabular;
    };
    std::vector<Desktop> desktops{{"this desktop's font", QApplication::font(), true}};
    if (const auto proportional = familyWithUnequalDigits())
        desktops.push_back({"a font without tabular digits", QFont(*proportional, 10), false});
    // The first entry is marked tabular by hand. This makes sure that holds for the font in use,
    // since the expected family would otherwise be wrong.
    ASSERT_TRUE(DialoguePainting::hasEqualDigits(QApplication::font()));
    for (const auto& desktop : desktops) {
        // The font must be applied before the expected family is read and the row is built, so
        // that both see the same application font.
        const ApplicationFont applied(desktop.font);
        const std::string system = QFontInfo(QApplication::font()).family().toStdString();
        ClockRowView row(DialoguePalette::zozed);
        row.row = ClockPanelRow{"Asia/Tokyo", "Tokyo", "6:41\u202FAM", "9 hrs ahead", false};
        row.apply();
        // The figures in the desktop's font where its digits allow, else in the fixed-pitch face.
        const QFont time = row.timeLabel()->font();
        EXPECT_EQ(QFontInfo(time).family().toStdString(), desktop.tabular ? system : fixed) << desktop.what;
        EXPECT_EQ(time.pixelSize(), 22) << desktop.what;
        EXPECT_EQ(time.weight(), QFont::Medium) << desktop.what;

        // The label's rich text as the label lays it out: its font, then what each piece says of its own.
        QTextDocument document;
        // The label's font is the base that its rich text inherits from. Without it the document
        // would fall back to its own default, and the pieces would be measured against the wrong
        // font.
        document.setDefaultFont(time);
        document.setHtml(row.timeLabel()->text());
        // Pieces are looked up by trimmed text, so a separating space may belong to either
        // fragment without changing the key.
        std::map<QString, QTextCharFormat> pieces;
        for (QTextBlock::iterator it = document.begin().begin(); !it.atEnd(); ++it)
            pieces[it.fragment().text().trimmed()] = it.fragment().charFormat();
        ASSERT_TRUE(pieces.contains("6:41") && pieces.contains("AM")) << desktop.what;
        // A fragment's format names only what the markup sets. resolve() fills in the rest from
        // the label's font, which gives the font really used for drawing.
        const QFont large = pieces["6:41"].font().resolve(time);
        EXPECT_EQ(QFontInfo(large).family().toStdString(), desktop.tabular ? system : fixed) << desktop.what;
        EXPECT_EQ(large.pixelSize(), 22) << desktop.what;
        // The day period is always in the desktop's font, small and semibold.
        const QFont small = pieces["AM"].font().resolve(time);
        EXPECT_EQ(QFontInfo(small).family().toStdString(), system) << desktop.what;
        EXPECT_EQ(small.pixelSize(), 12) << desktop.what;
        EXPECT_EQ(small.weight(), QFont::DemiBold) << desktop.what;
        // rgb() leaves the alpha out, so ink and fading are checked apart. The tolerance allows
        // for rounding: in eight bits 0.62 becomes 158 of 255, about 0.6196.
        const QColor faded = pieces["AM"].foreground().color();
        EXPECT_EQ(faded.rgb(), DialoguePainting::color(DialoguePalette::zozed.ink).rgb()) << desktop.what;
        EXPECT_NEAR(faded.alphaF(), 0.62, 0.01) << desktop.what;
    }
}

// The figures here are as small as a row's day period, 12 pixels, but in normal weight instead of
// semibold.
TEST(ClockResultButton, TheTimeIsInTheApplicationFont) {
    ClockResultButton button("Lisbon", "Portugal", "9:41\u202FPM", DialoguePalette::zozed);
    const QFont time = button.timeFont();
    EXPECT_EQ(QFontInfo(time).family().toStdString(), QFontInfo(QApplication::font()).family().toStdString());
    EXPECT_EQ(time.pixelSize(), 12);
    EXPECT_EQ(time.weight(), QFont::Normal);
}

// The city's name may contain markup characters, so its label must stay plain text and show them
// as typed. The accessible name joins city, time and detail with commas, while the help text
// depends on whether the row is home.
TEST(ClockRowView, FillsItsTextsAndHelpFromTheRow) {
    ClockRowView row(DialoguePalette::zozed);
    // The row's data is optional. Applying without any must leave the labels empty instead of
    // reading a value that isn't there.
    row.apply(); // nothing to show yet
    EXPECT_TRUE(row.cityLabel()->text().isEmpty());
    row.row = ClockPanelRow{"Asia/Tokyo", "<i>Tokyo</i>", "6:41\u202FAM", "9 hrs ahead", false};
    row.apply();
    EXPECT_EQ(row.cityLabel()->text(), QStringLiteral("<i>Tokyo</i>"));
    EXPECT_EQ(row.cityLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.accessibleName(), QStringLiteral("<i>Tokyo</i>, 6:41\u202FAM, 9 hrs ahead"));
    EXPECT_EQ(row.accessibleDescription(), QStringLiteral("Click to change this city"));
    EXPECT_EQ(row.toolTip(), QStringLiteral("Click to change"));
    // The same view is filled again with a home row, so the earlier help has to be replaced and
    // not merely set once.
    row.row = ClockPanelRow{"Etc/UTC", "UTC", "9:41\u202FPM", "Home", true};
    row.apply();
    EXPECT_EQ(row.accessibleDescription(), QStringLiteral("Home city. Change it in Settings."));
    EXPECT_EQ(row.toolTip(), QStringLiteral("Your home city · change it in Settings"));
}

TEST(ClockRowView, AssistiveTechnologiesSeeAButtonWhosePressClicks) {
    QWidget window;
    // The window is the parent and deletes the row, so the test doesn't.
    auto* row = new ClockRowView(DialoguePalette::zozed, &window);
    int clicks = 0;
    row->onClick = [&] { ++clicks; };
    row->row = ClockPanelRow{"Asia/Tokyo", "Tokyo", "6:41\u202FAM", "9 hrs ahead", false};
    row->apply();
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->role(), QAccessible::Button);
    EXPECT_EQ(described->text(QAccessible::Name), QStringLiteral("Tokyo, 6:41\u202FAM, 9 hrs ahead"));
    EXPECT_EQ(described->text(QAccessible::Description), QStringLiteral("Click to change this city"));
    ASSERT_NE(described->actionInterface(), nullptr);
    const QString press = QAccessibleActionInterface::pressAction();
    EXPECT_TRUE(described->actionInterface()->actionNames().contains(press));
    // The press goes through the accessibility action, with no mouse or key event, and has to end
    // in the same onClick handler.
    described->actionInterface()->doAction(press);
    EXPECT_EQ(clicks, 1);
    // A row without a handler answers the press with nothing.
    row->onClick = nullptr;
    described->actionInterface()->doAction(press);
    EXPECT_EQ(clicks, 1);
    // Other widgets keep Qt's own description.
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain->role(), QAccessible::Button);
}

// Covers the link between a row's accessible press and the panel: the handler the panel gave to
// Tokyo's row must start a replacement just as a click does.
TEST(WorldClockPanel, PressingAPinnedRowFromAssistiveTechnologiesStartsAReplacement) {
    PanelRig rig;
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(rig.view.rowViews()[1]);
    ASSERT_NE(described, nullptr);
    ASSERT_NE(described->actionInterface(), nullptr);
    described->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(rig.view.editingID().has_value());
}

TEST(ClockRowView, TheHomeRowNeverShowsHoverButAnswersReturn) {
    ClockRowView row(DialoguePalette::zozed);
    int clicks = 0;
    row.onClick = [&] { ++clicks; };
    row.row = ClockPanelRow{"Etc/UTC", "UTC", "9:41", "Home", true};
    // The enter event is built and sent by hand, so the result doesn't depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_FALSE(row.hovered());
    QTest::keyClick(&row, Qt::Key_Return);
    // Key_Enter is the keypad's key and distinct from Key_Return in Qt, so both have to be
    // handled.
    QTest::keyClick(&row, Qt::Key_Enter);
    EXPECT_EQ(clicks, 2);
    // Only the data changes, without apply(). The next enter event must consult the row's current
    // state and not one remembered from before.
    row.row->isHome = false;
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.hovered());
    QTest::mouseClick(&row, Qt::LeftButton);
    EXPECT_EQ(clicks, 3);
}

// Rows are updated in place as long as their number stays the same, so a change of minute keeps
// the view objects. Losing a row brings the list down to two views.
TEST(WorldClockPanel, SameRowsTwiceMakeNoNewViews) {
    PanelRig rig;
    // A copy of the pointers is kept, so comparing it later shows whether the views themselves are
    // the same objects.
    const auto views = rig.view.rowViews();
    ASSERT_EQ(views.size(), 3u);
    rig.view.update(towerRows());
    EXPECT_EQ(rig.view.rowViews(), views);
    auto changed = towerRows();
    changed[1].time = "6:42\u202FAM";
    rig.view.update(changed);
    EXPECT_EQ(rig.view.rowViews(), views);
    // The old pointer already shows 6:42, so the new data was written into the existing view.
    EXPECT_EQ(views[1]->row->time, "6:42\u202FAM");
    changed.pop_back();
    rig.view.update(changed);
    EXPECT_EQ(rig.view.rowViews().size(), 2u);
}

// The palette is given to a row when it is made, so a new palette means new views. The data must
// come through unchanged, without another update() from the owner.
TEST(WorldClockPanel, APaletteChangeMakesTheRowsAgain) {
    PanelRig rig;
    const auto views = rig.view.rowViews();
    rig.view.setDialoguePalette(DialoguePalette::vida);
    ASSERT_EQ(rig.view.rowViews().size(), 3u);
    // The old pointer is only compared, not followed, since its view may be gone.
    EXPECT_NE(rig.view.rowViews()[0], views[0]);
    EXPECT_EQ(rig.view.rowViews()[0]->dialoguePalette(), DialoguePalette::vida);
    EXPECT_EQ(rig.view.rows(), towerRows());
}

// The home city can't be replaced from the panel. Both click and Return on its row ask for the
// settings, and no replacement begins.
TEST(WorldClockPanel, TheHomeRowOpensTheSettings) {
    PanelRig rig;
    QTest::mouseClick(rig.view.rowViews()[0], Qt::LeftButton);
    QTest::keyClick(rig.view.rowViews()[0], Qt::Key_Return);
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"settings", "settings"}));
    EXPECT_FALSE(rig.view.editingID());
}

// Starting a replacement turns the panel over to the search: the field and the hint name the city
// being replaced, while the rows and the Settings button make way.
TEST(WorldClockPanel, ChoosingAPinnedRowStartsAReplacement) {
    PanelRig rig;
    rig.hits = cities({"Asia/Seoul"});
    QTest::mouseClick(rig.view.rowViews()[1], Qt::LeftButton);
    EXPECT_EQ(rig.view.editingID(), "Asia/Tokyo");
    EXPECT_EQ(rig.view.searchField()->placeholderText(), QStringLiteral("Replace Tokyo with\u2026"));
    EXPECT_EQ(rig.view.hintLabel()->text(), QStringLiteral("Replacing Tokyo · Esc to cancel"));
    EXPECT_FALSE(rig.view.searchField()->isHidden());
    EXPECT_TRUE(rig.view.rowViews()[1]->isHidden());
    EXPECT_TRUE(rig.view.settingsButton()->isHidden());
    // The empty query finds nothing and says nothing.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"search:"}));
    EXPECT_TRUE(rig.view.results().empty());
    EXPECT_TRUE(rig.view.emptyLabel()->isHidden());
}

// The tower's cities are left out before the limit of three applies. From the six hits London and
// Tokyo drop out, then Seoul, Paris and Dubai fill the places and Rome is cut. Limiting first
// would have left only Seoul and Paris.
TEST(WorldClockPanel, ResultsLeaveOutTheTowerAndStopAtThree) {
    PanelRig rig;
    rig.view.beginEditing("Asia/Tokyo");
    rig.hits = cities({"Europe/London", "Asia/Seoul", "Europe/Paris", "Asia/Tokyo", "Asia/Dubai", "Europe/Rome"});
    rig.type(QStringLiteral("e"));
    ASSERT_EQ(rig.view.resultButtons().size(), 3u);
    EXPECT_EQ(rig.view.results()[0].name, "Seoul");
    EXPECT_EQ(rig.view.results()[2].name, "Dubai");
    EXPECT_EQ(rig.view.resultButtons()[0]->time(), "Seoul time");
    EXPECT_EQ(rig.view.resultButtons()[0]->accessibleName(), QStringLiteral("Use Seoul"));
    // New results select their first entry, so Return works without an arrow key.
    EXPECT_EQ(rig.view.selection().index, 0);
    EXPECT_TRUE(rig.view.resultButtons()[0]->selected);

    // Both hits are on the tower already, so nothing is left to offer. The panel then says so and
    // has no selection.
    rig.hits = cities({"Europe/London", "Etc/UTC"});
    rig.type(QStringLiteral("lon"));
    EXPECT_TRUE(rig.view.results().empty());
    EXPECT_FALSE(rig.view.emptyLabel()->isHidden());
    EXPECT_FALSE(rig.view.selection().index);
    // A query of blanks finds nothing either, but counts as not having asked, so the message goes
    // away.
    rig.type(QStringLiteral("  "));
    EXPECT_TRUE(rig.view.emptyLabel()->isHidden());
}

// The selection stops at both ends and doesn't wrap. Up at 0 stays at 0; four times Down over
// three results goes 1, 2, 2, 2.
TEST(WorldClockPanel, ArrowsMoveTheSelectionAndReturnChoosesIt) {
    PanelRig rig;
    rig.view.beginEditing("Europe/London");
    rig.hits = cities({"Asia/Seoul", "Europe/Paris", "Asia/Dubai"});
    rig.type(QStringLiteral("a"));
    EXPECT_TRUE(rig.key(Qt::Key_Up));
    EXPECT_EQ(rig.view.selection().index, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rig.key(Qt::Key_Down));
    EXPECT_EQ(rig.view.selection().index, 2);
    EXPECT_TRUE(rig.view.resultButtons()[2]->selected);
    // With Control held, Return isn't the panel's and is passed on.
    EXPECT_FALSE(rig.key(Qt::Key_Return, Qt::ControlModifier));
    EXPECT_TRUE(rig.key(Qt::Key_Return, Qt::NoModifier, true)); // held: taken, not chosen
    // The last call is still the search, so the repeated Return replaced nothing. A key held down
    // since a row was opened thus can't choose a result by itself.
    EXPECT_EQ(rig.calls.back(), "search:a");
    EXPECT_TRUE(rig.key(Qt::Key_Return));
    EXPECT_EQ(rig.calls.back(), "replace:Europe/London>Asia/Dubai");
    EXPECT_FALSE(rig.view.editingID());
    EXPECT_EQ(rig.view.hintLabel()->text(), QStringLiteral("Choose a city to change it"));
    EXPECT_TRUE(rig.view.resultButtons().empty());
    // Browsing, the arrows and Return are not the panel's.
    EXPECT_FALSE(rig.key(Qt::Key_Down));
    EXPECT_FALSE(rig.key(Qt::Key_Return));
}

// While a replacement runs, the panel takes arrows and Return even with nothing to select, so they
// don't reach another handler. The replacement stays open.
TEST(WorldClockPanel, ArrowsWithoutResultsSelectNothing) {
    PanelRig rig;
    rig.view.beginEditing("Asia/Tokyo");
    EXPECT_TRUE(rig.key(Qt::Key_Down));
    EXPECT_TRUE(rig.key(Qt::Key_Return));
    EXPECT_FALSE(rig.view.selection().index);
    EXPECT_EQ(rig.view.editingID(), "Asia/Tokyo");
}

// Escape goes back one step at a time. The first press ends the replacement and returns the focus
// to the row it began from; only the second asks to close.
TEST(WorldClockPanel, EscapeEndsTheReplacementThenCloses) {
    PanelRig rig;
    rig.show();
    rig.view.beginEditing("Asia/Tokyo");
    EXPECT_TRUE(rig.view.searchField()->hasFocus());
    // Through the window, as the keyboard sends it.
    QTest::keyClick(rig.panel.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(rig.view.editingID());
    EXPECT_TRUE(rig.view.rowViews()[1]->hasFocus());
    EXPECT_TRUE(rig.calls.back() != "close");
    QTest::keyClick(rig.panel.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(rig.calls.back(), "close");
}

// The whole path by keyboard: Return on a focused row opens the search, the letters land in the
// field because it has taken the focus, and Return takes the first result. The identifier reaches
// the callback whole, with its name and place.
TEST(WorldClockPanel, TypingAndReturnThroughTheWindowReplaceAFace) {
    PanelRig rig;
    rig.show();
    rig.hits = cities({"Asia/Kolkata|Mumbai|Maharashtra, India", "Europe/Paris"});
    rig.view.rowViews()[2]->setFocus();
    QTest::keyClick(rig.panel.windowHandle(), Qt::Key_Return);
    ASSERT_EQ(rig.view.editingID(), "Europe/London");
    for (const char letter : std::string("mumb"))
        QTest::keyClick(rig.panel.windowHandle(), letter);
    EXPECT_EQ(rig.view.searchField()->text(), QStringLiteral("mumb"));
    QTest::keyClick(rig.panel.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(rig.calls.back(), "replace:Europe/London>Asia/Kolkata|Mumbai|Maharashtra, India");
}

// Focus and selection must not drift apart. Tabbing to the second result moves the selection from
// 0 to 1, so Return chooses Paris, the city that has the focus, and not Seoul.
TEST(WorldClockPanel, TheFocusedResultBecomesTheSelection) {
    PanelRig rig;
    rig.show();
    rig.view.beginEditing("Asia/Tokyo");
    rig.hits = cities({"Asia/Seoul", "Europe/Paris", "Asia/Dubai"});
    rig.type(QStringLiteral("a"));
    rig.view.resultButtons()[1]->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(rig.view.selection().index, 1);
    EXPECT_TRUE(rig.view.resultButtons()[1]->selected);
    EXPECT_FALSE(rig.view.resultButtons()[0]->selected);
    // A missing interface yields a text that matches neither expected value, so the check fails
    // without following a null pointer.
    const auto value = [&](std::size_t i) {
        QAccessibleInterface* described = QAccessible::queryAccessibleInterface(rig.view.resultButtons()[i]);
        return described ? described->text(QAccessible::Value) : QStringLiteral("no interface");
    };
    EXPECT_EQ(value(1), QStringLiteral("Selected"));
    EXPECT_EQ(value(0), QString());
    QTest::keyClick(rig.panel.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(rig.calls.back(), "replace:Asia/Tokyo>Europe/Paris");
}

// The pressed button decides, not the selection: index 0 is selected after the search, yet
// pressing the second result chooses Paris.
TEST(WorldClockPanel, AResultPressedFromAssistiveTechnologiesReplacesTheFace) {
    PanelRig rig;
    rig.view.beginEditing("Asia/Tokyo");
    rig.hits = cities({"Asia/Seoul", "Europe/Paris"});
    rig.type(QStringLiteral("a"));
    ASSERT_EQ(rig.view.resultButtons().size(), 2u);
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(rig.view.resultButtons()[1]);
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->role(), QAccessible::Button);
    EXPECT_EQ(described->text(QAccessible::Name), QStringLiteral("Use Paris"));
    ASSERT_NE(described->actionInterface(), nullptr);
    described->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rig.calls.back(), "replace:Asia/Tokyo>Europe/Paris");
    EXPECT_FALSE(rig.view.editingID());
}

TEST(WorldClockPanel, TabGoesRoundTheRowsAndButtons) {
    PanelRig rig;
    rig.show();
    const auto& rows = rig.view.rowViews();
    rows[0]->setFocus();
    std::vector<QWidget*> visited;
    // Each Tab goes to the widget focused at that moment, as it would from a keyboard. Five steps
    // over three rows and two buttons lead back to the start.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited,
              (std::vector<QWidget*>{rows[1], rows[2], rig.view.settingsButton(), rig.view.closeButton(), rows[0]}));

    // Without rows the chain must still lead on from the view itself to the buttons.
    rig.view.update({});
    rig.view.setFocus();
    QTest::keyClick(&rig.view, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rig.view.settingsButton());
}

// The city being replaced may vanish from the tower during the search. The replacement goes on
// under its identifier, which doesn't depend on a row view being there.
TEST(WorldClockPanel, RowUpdatesDuringAReplacementKeepTheSearch) {
    PanelRig rig;
    rig.show();
    rig.view.beginEditing("Europe/London");
    auto rows = towerRows();
    rows.pop_back();
    rig.view.update(rows);
    EXPECT_EQ(rig.view.editingID(), "Europe/London");
    // This is Tokyo's row, though London is being replaced: an update during the search must not
    // bring rows back into sight.
    EXPECT_TRUE(rig.view.rowViews()[1]->isHidden());
    rig.view.cancel();
    EXPECT_FALSE(rig.view.rowViews()[1]->isHidden());
    // The replaced row is gone: the panel view itself takes the focus.
    EXPECT_TRUE(rig.view.hasFocus());
}

TEST(WorldClockPanel, LaysOutTheBubbleOnThePointersSide) {
    PanelRig rig;
    EXPECT_EQ(rig.view.bubble(), Rect(4, 7, 278, 250));
    // With the pointer on the left the bubble moves 13 points to the right and keeps its size.
    rig.view.setPointerOnLeft(true);
    EXPECT_EQ(rig.view.bubble(), Rect(17, 7, 278, 250));
    // Row i sits 56 points below the one before, its bottom at body top − 108 − 56·i (y up).
    EXPECT_EQ(rig.view.rowViews()[0]->geometry(), QRect(25, 262 - (257 - 108) - 54, 262, 54));
    // The view is 262 high and Qt counts y downwards. Row 0 has its bottom at 257 − 108 = 149 from
    // below, so its top is at 262 − 149 − 54 = 59. It ends at 113 and row 1 begins at 115, which
    // leaves a gap of 2.
    EXPECT_EQ(rig.view.rowViews()[1]->geometry().top() - rig.view.rowViews()[0]->geometry().top(), 56);
    // That is x 201 and y 217. The button ends 8 points inside the bubble's right edge and 8 above
    // its lower edge.
    EXPECT_EQ(rig.view.settingsButton()->geometry(), QRect(17 + 278 - 94, 262 - 15 - 30, 86, 30));
}

TEST(WorldClockPanel, AHintTooLongForOneLineGetsASecondLineOfItsOwnBelowTheRows) {
    const QString unsaved = QStringLiteral("Can\u2019t save defaults.json: Permission denied");
    struct Case {
        const char* name;
        QString problem;
        bool replacing;
        int height;
        int lines;
    };
    // A second line costs 16 points, hence 278 instead of 262. The height follows the standing
    // problem and the line count follows the text shown, which is why the last case pairs 278 with
    // a single line.
    const std::vector<Case> cases{
        {"browsing", QString(), false, 262, 1},
        {"a problem of one line", QStringLiteral("Read-only"), false, 262, 1},
        {"a problem of two lines", unsaved, false, 278, 2},
        // The panel keeps its second line while the problem stands; the search's hint needs only one.
        {"replacing beside that problem", unsaved, true, 278, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh panel for each case, so a height reached in one can't carry over into the next.
        PanelRig rig;
        rig.show();
        rig.view.setProblem(c.problem);
        if (c.replacing) rig.view.beginEditing("Europe/London");
        EXPECT_EQ(rig.view.preferredHeight(300), c.height);
        // As the owner sizes it.
        rig.view.resize(300, c.height);
        const QLabel& hint = *rig.view.hintLabel();
        // The rows keep their place from the top, Settings and the hint's first line theirs from the bottom.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(rig.view.rowViews()[i]->geometry(), QRect(12, 59 + 56 * static_cast<int>(i), 262, 54));
        EXPECT_EQ(rig.view.settingsButton()->geometry(), QRect(188, c.height - 45, 86, 30));
        // Beside the Settings button the hint has 156 points, from 20 to 176, with the button
        // starting at 188. During a replacement the button is hidden and the hint widens to 246.
        EXPECT_EQ(hint.geometry(), QRect(20, c.height - 22 - 16 * c.lines, c.replacing ? 246 : 156, 16 * c.lines));
        // The text fits its lines, and they are clear of the last row.
        const QStringList lines = hint.text().split(QChar('\n'));
        EXPECT_EQ(lines.size(), c.lines);
        for (const QString& line : lines)
            EXPECT_LE(QFontMetricsF(hint.font()).horizontalAdvance(line), hint.width()) << line.toStdString();
        EXPECT_LE(QFontMetrics(hint.font()).lineSpacing() * c.lines, hint.height());
        // During a replacement the hint shows the search's text, so there is no problem text to
        // compare.
        if (!c.replacing && !c.problem.isEmpty()) {
            // The whole problem, broken into lines only.
            EXPECT_EQ(hint.text().replace(QChar('\n'), QChar(' ')), c.problem);
            EXPECT_TRUE(hint.toolTip().isEmpty());
        }
        EXPECT_TRUE(hint.geometry().contains(drawnHint(hint)));
        // The drawn text is tested, not the label's rectangle. With two lines the label starts at
        // 224, the last pixel row of the third row (171 + 54 − 1), so the two rectangles touch
        // although the text is clear.
        EXPECT_FALSE(drawnHint(hint).intersects(rig.view.rowViews().back()->geometry()));
    }
}

TEST(WorldClockPanel, TheLastRowLitUnderThePointerLeavesATwoLineHintUncovered) {
    PanelRig rig;
    rig.show();
    rig.view.setProblem(QStringLiteral("Can\u2019t save defaults.json: Permission denied"));
    rig.view.resize(300, rig.view.preferredHeight(300));
    ClockRowView& last = *rig.view.rowViews().back();
    // Lighting the row by a sent event keeps the picture independent of the real pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&last, &enter);
    ASSERT_TRUE(last.hovered());
    const QImage image = rig.view.grab().toImage();
    // With the variable set to a folder, the picture is also saved there for looking at; the
    // checks are the same either way.
    if (const char* folder = std::getenv("QUILLABODE_TEST_SHOTS"))
        image.save(QString::fromLocal8Bit(folder) + "/clock-hint-two-lines-last-row-lit.png");
    // The mask drops the alpha byte, so only red, green and blue are compared with the pixels.
    const QRgb lit = DialoguePainting::color(DialoguePalette::zozed.hover).rgb() & RGB_MASK;
    // The row is lit, and none of its light falls where the hint's text is drawn.
    EXPECT_EQ(image.pixel(last.x() + 4, last.geometry().center().y()) & RGB_MASK, lit);
    const QLabel& hint = *rig.view.hintLabel();
    // The hint must really take two lines, or the count below would pass without testing anything.
    ASSERT_GT(drawnHint(hint).height(), hint.fontMetrics().lineSpacing());
    // Cutting the rectangle to the image keeps pixel() within its valid range. Widget coordinates
    // serve as pixel positions here, which relies on a device pixel ratio of 1.
    const QRect drawn = drawnHint(hint).intersected(image.rect());
    int litPixels = 0;
    for (int y = drawn.top(); y <= drawn.bottom(); ++y)
        for (int x = drawn.left(); x <= drawn.right(); ++x)
            litPixels += (image.pixel(x, y) & RGB_MASK) == lit ? 1 : 0;
    EXPECT_EQ(litPixels, 0);
}

// The callback must fire when the preferred height changes, and not whenever the hint's text does.
// The steps build on each other, so their order matters.
TEST(WorldClockPanel, AsksForItsSecondLineOnlyWhileTheHintNeedsIt) {
    PanelRig rig;
    rig.show();
    int asked = 0;
    rig.view.onPreferredHeightChange = [&] { ++asked; };
    rig.hits = cities({"Europe/Paris"});
    const QString unsaved = QStringLiteral("Can\u2019t save defaults.json: Permission denied");
    struct Step {
        const char* name;
        std::function<void()> act;
        int height;
        // A running total, not a count for the step: it goes up only where the height switches
        // between 262 and 278, four times in all.
        int asked;
    };
    const std::vector<Step> steps{
        {"a problem of two lines", [&] { rig.view.setProblem(unsaved); }, 278, 1},
        {"another of two lines", [&] { rig.view.setProblem(unsaved + QStringLiteral(" (2)")); }, 278, 1},
        // While the problem stands the panel keeps its height: a replacement begun, the problem said again, the
        // replacement ended or a city chosen move nothing.
        {"replacing", [&] { rig.view.beginEditing("Europe/London"); }, 278, 1},
        {"the problem said while replacing", [&] { rig.view.setProblem(unsaved); }, 278, 1},
        {"Escape", [&] { QTest::keyClick(rig.panel.windowHandle(), Qt::Key_Escape); }, 278, 1},
        {"replacing again", [&] { rig.view.beginEditing("Europe/London"); }, 278, 1},
        {"a search", [&] { rig.type(QStringLiteral("par")); }, 278, 1},
        {"a city chosen",
         [&] {
             // With a single result Down has nowhere to go and the selection stays on Paris, which
             // Return then chooses.
             rig.key(Qt::Key_Down);
             rig.key(Qt::Key_Return);
         },
         278, 1},
        {"a problem of one line", [&] { rig.view.setProblem(QStringLiteral("Read-only")); }, 262, 2},
        {"the problem gone", [&] { rig.view.setProblem(QString()); }, 262, 2},
        {"two lines again", [&] { rig.view.setProblem(unsaved); }, 278, 3},
        {"and gone", [&] { rig.view.setProblem(QString()); }, 262, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(rig.view.preferredHeight(rig.view.width()), step.height);
        EXPECT_EQ(asked, step.asked);
    }
    // With the problem gone and the replacement finished, the hint is back to its browsing text.
    EXPECT_EQ(rig.view.hintLabel()->text(), QStringLiteral("Choose a city to change it"));
    EXPECT_EQ(rig.calls.back(), "replace:Europe/London>Europe/Paris");
}

// Two lines are the most a problem gets. What doesn't fit is cut with an ellipsis, and the tool
// tip then carries the full text.
TEST(WorldClockPanel, AProblemTooLongForTwoLinesEndsInAnEllipsisWithTheWholeAsItsTip) {
    PanelRig rig;
    rig.show();
    const QString problem =
        QStringLiteral("Can\u2019t save defaults.json: Too many levels of symbolic links in the folder it is kept in");
    rig.view.setProblem(problem);
    rig.view.resize(300, rig.view.preferredHeight(300));
    const QLabel& hint = *rig.view.hintLabel();
    const QStringList lines = hint.text().split(QChar('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // The first line is an unchanged beginning of the problem; only the second is shortened.
    EXPECT_TRUE(problem.startsWith(lines[0]));
    // The ellipsis counts towards the width, so the shortened line has to fit with it included.
    for (const QString& line : lines)
        EXPECT_LE(QFontMetricsF(hint.font()).horizontalAdvance(line), hint.width()) << line.toStdString();
    EXPECT_EQ(hint.toolTip(), problem);
    // A problem that fits needs no tip.
    rig.view.setProblem(QStringLiteral("Read-only"));
    // The tip of the earlier, longer problem must be cleared, not left standing beside the new
    // text.
    EXPECT_TRUE(rig.view.hintLabel()->toolTip().isEmpty());
}
