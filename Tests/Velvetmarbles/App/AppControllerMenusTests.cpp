/*
 * Drives the application controller through its menus and checks what the characters, the stored
 * defaults, the sounds and the log show afterwards. A test builds an AppRig, prepares its
 * character list, seeds defaults or fakes where it needs them, and then launches, so that the
 * launch finds them. Commands reach the controller in two ways: by triggering an action of the Qt
 * tray menu, or by handing a MenuItem straight to perform. The rig's scheduler stands in for time,
 * so a test decides when delayed and posted work runs.
 */
#include "AppRig.hpp"

#include "Audio/InterfaceAudio.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Menus/MenuAction.hpp"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// The rig's characters with roles, Zavo among them, and the real interface sounds.
void prepare(AppRig& rig) {
    // The role becomes the second half of a menu header, as in "Zozed · Focus" or "Vida · Role of
    // Vida", which several tests compare word for word.
    for (auto& entry : rig.characters.entries)
        entry.role = entry.id == "zozed" ? "Focus" : "Role of " + entry.name;
    // Inserted after the loop, so Zavo keeps the role "Cat" given here. The position needs at
    // least two entries in the rig's list; with fewer, the iterator would be past the end.
    rig.characters.entries.insert(rig.characters.entries.begin() + 2, CharacterEntry{"zavo", "Zavo", false, "Cat"});
    // Without the variable the rig's own sound setting stays as it is.
    if (const char* resources = std::getenv("QUILLABODE_RESOURCES")) rig.neighbours.soundResources = resources;
}

// The reference points into the menu passed in. With a temporary, as in
// item(controller.menu("vida"), "Hide Vida"), it holds until the end of the full expression, which
// is long enough for perform but not for keeping it in a variable.
const MenuItem& item(const MenuModel& menu, const std::string& title) {
    const MenuItem* found = menu.find(title);
    // Throwing ends the test with the missing title in the message, where a null result would
    // crash in the caller.
    if (!found) throw std::runtime_error("no menu item " + title);
    return *found;
}

/// The tray menu's action with the title, looked for in its submenus too.
QAction* trayAction(AppRig& rig, const QString& title, QMenu* menu = nullptr) {
    // A null menu means the search starts at the tray's top level; the recursive calls pass the
    // submenu to look in.
    if (!menu) menu = rig.statusBar.item->menu();
    for (QAction* action : menu->actions()) {
        // The search goes depth first in menu order: a submenu is searched through before the next
        // action on the same level. With a title that occurs twice, the earlier submenu wins, so
        // "Vida" is found under "Swap character" and not under "Bring another…".
        if (action->text() == title) return action;
        if (action->menu())
            if (QAction* found = trayAction(rig, title, action->menu())) return found;
    }
    return nullptr;
}

void choose(AppRig& rig, const QString& title) {
    // A failed ASSERT returns from this helper alone. The test is marked as failed but carries on
    // with its next line, without the action having been triggered.
    QAction* action = trayAction(rig, title);
    ASSERT_NE(action, nullptr) << title.toStdString();
    action->trigger();
}

std::vector<std::string> onScreen(const AppController& controller) { return controller.host()->onScreen().ids(); }

/// Counts how often the menu is filled: each fill adds the header first.
class FillCounter final : public QObject {
public:
    // Counts from the moment the filter is installed, so the filling done at launch is not in it
    // when the test installs it later.
    int fills = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The action's text must be set before it is added, because it is read at that moment. The
        // count also needs fewer than three characters on screen: a full set has the title "Bring
        // another… · Up to 3 at once", which contains the same separator.
        if (event->type() == QEvent::ActionAdded &&
            static_cast<QActionEvent*>(event)->action()->text().contains(QStringLiteral(" · ")))
            ++fills;
        // False lets the menu go on to handle the event, so counting does not disturb the filling.
        return false;
    }
};

} // namespace

TEST(AppControllerMenus, TheTrayMenuCarriesTheCharacterMenu) {
    AppRig rig;
    prepare(rig);
    rig.launch();
    // These are the titles of the top level alone; the choices inside the submenus are not in the
    // list. There is no "Back to …" entry, since no character has been replaced yet.
    EXPECT_EQ(rig.statusBar.item->menuTitles(),
              (std::vector<std::string>{"Zozed · Focus", "Swap character", "Bring another…", "All characters", "-",
                                        "Hide characters", "Quick actions", "Settings…", "Check for updates…",
                                        "Send feedback…", "Interface sounds", "-", "Smaller", "Larger", "Default size",
                                        "-", "Character actions", "-", "Quit Quillabode"}));
    // With the show/hide key registered, the tooltip names the focused character and the shortcut.
    EXPECT_EQ(rig.statusBar.item->toolTip, QStringLiteral("Quillabode · Zozed · Ctrl+Alt+S"));
    // Zavo has no place in any list.
    EXPECT_EQ(trayAction(rig, QStringLiteral("Zavo")), nullptr);
    // The tray menu acts for the focused character, which is why the log names zozed.
    choose(rig, QStringLiteral("Settings…"));
    EXPECT_TRUE(rig.log.contains("library.present:zozed"));
    choose(rig, QStringLiteral("Check for updates…"));
    EXPECT_TRUE(rig.log.contains("updater.check"));
    choose(rig, QStringLiteral("Quit Quillabode"));
    EXPECT_TRUE(rig.log.contains("app.terminate"));
}

TEST(AppControllerMenus, WithoutTheShowHideKeyTheTooltipSaysWhereToShowAndHide) {
    AppRig rig;
    prepare(rig);
    // Refused before the launch, because the tooltip is checked straight after it.
    rig.hotKeys.refuseAll = true;
    rig.launch();
    EXPECT_EQ(rig.statusBar.item->toolTip, QStringLiteral("Quillabode · Show or hide from the tray menu"));
}

TEST(AppControllerMenus, BringAnotherPutsTheCharacterBesideTheFocusedOne) {
    struct Case {
        Rect light;
        Rect expected;
    };
    // Room on the left: it stands left of the light, 24 points away, bottoms level; else on the right.
    for (const auto& test : std::vector<Case>{{Rect(1000, 120, 200, 300), Rect(776, 120, 200, 300)},
                                              {Rect(100, 100, 200, 300), Rect(324, 100, 200, 300)}}) {
        AppRig rig;
        prepare(rig);
        auto& controller = rig.launch();
        // The newcomer is 200 wide and stands 24 away. With the light at 1000 there is room on the
        // left: 1000 − 24 − 200 = 776. With the light at 100 that would give −124, off the screen,
        // so it goes right: 100 + 200 + 24 = 324.
        rig.neighbours.lightPanel->setFrame(test.light);
        rig.scheduler.advance(1);
        // The swap submenu comes first in the search, so this replaces Zozed and leaves Vida alone
        // on screen.
        choose(rig, QStringLiteral("Vida"));
        // The first "Vida" is the swap choice; bring her out instead.
        ASSERT_EQ(onScreen(controller), std::vector<std::string>{"vida"});
    }
    for (const auto& test : std::vector<Case>{{Rect(1000, 120, 200, 300), Rect(776, 120, 200, 300)},
                                              {Rect(100, 100, 200, 300), Rect(324, 100, 200, 300)}}) {
        AppRig rig;
        prepare(rig);
        auto& controller = rig.launch();
        rig.neighbours.lightPanel->setFrame(test.light);
        rig.scheduler.advance(1);
        QAction* bring = trayAction(rig, QStringLiteral("Bring another…"));
        ASSERT_NE(bring, nullptr);
        ASSERT_NE(bring->menu(), nullptr);
        // Taken by position inside this submenu, because a search by title from the tray's top
        // would stop at the swap choice. Zozed is on screen and is not offered here, which makes
        // Vida the first entry.
        bring->menu()->actions()[0]->trigger(); // Vida
        EXPECT_EQ(onScreen(controller), (std::vector<std::string>{"zozed", "vida"}));
        // The character brought out takes the focus, while the set keeps its order with the
        // newcomer last. The same order is written to the defaults.
        EXPECT_EQ(controller.host()->activeID(), "vida");
        EXPECT_EQ(rig.neighbours.vida->panel().frame(), test.expected);
        EXPECT_EQ(rig.defaults.stringArray("collection.onScreen"), (std::vector<std::string>{"zozed", "vida"}));
        EXPECT_EQ(rig.neighbours.audio->currentCue(), InterfaceSoundCue::reveal);
        // The tray menu follows.
        EXPECT_EQ(rig.statusBar.item->menuTitles().front(), "Vida · Role of Vida");
    }
}

TEST(AppControllerMenus, ABroughtCharacterIsLevelWithTheFocusedFrameNotWithItsFeet) {
    // The light's art stands higher above his frame's bottom than the tower's does above its own; the tower's
    // frame still comes out level with his, on his left where there is room, else on his right.
    for (const double lightX : {1000.0, 40.0}) {
        SCOPED_TRACE(lightX);
        AppRig rig;
        prepare(rig);
        auto& controller = rig.launch();
        // The light keeps the size it had after launch and is just moved, so its art keeps its
        // place within the frame.
        const Rect start = controller.geometry("zozed").frame;
        rig.neighbours.lightPanel->setFrame(Rect(lightX, 150, start.width(), start.height()));
        // Read after the move and before the tower comes out, as the reference for the comparisons
        // below.
        const auto light = controller.geometry("zozed");
        QAction* bring = trayAction(rig, QStringLiteral("Bring another…"));
        ASSERT_NE(bring, nullptr);
        // Searched within the bring submenu, since the swap submenu offers the same title earlier.
        QAction* clock = trayAction(rig, QStringLiteral("Clock"), bring->menu());
        ASSERT_NE(clock, nullptr);
        clock->trigger();
        ASSERT_EQ(onScreen(controller), (std::vector<std::string>{"zozed", "clock"}));
        const auto tower = controller.geometry("clock");
        // Guards the meaning of the next check: if both arts had the same bottom edge, level
        // frames and level feet could not be told apart.
        ASSERT_NE(tower.artwork.minY(), light.artwork.minY());
        // Placing stands the art on whole device pixels, no more than a point away.
        EXPECT_NEAR(tower.frame.minY(), light.frame.minY(), 1);
        // With the light at 1000 the tower's right edge belongs near 976. With the light at 40 its
        // left edge belongs 24 beyond the light's right edge.
        if (lightX > 500)
            EXPECT_NEAR(tower.frame.maxX(), light.frame.minX() - 24, 1);
        else
            EXPECT_NEAR(tower.frame.minX(), light.frame.maxX() + 24, 1);
    }
}

TEST(AppControllerMenus, BringingOutAFourthOrAnUnknownCharacterDoesNothing) {
    AppRig rig;
    prepare(rig);
    // Three is the most that can be on screen at once, so the set is already full at launch.
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "vida", "clock"});
    auto& controller = rig.launch();
    rig.scheduler.advance(1);
    ASSERT_EQ(onScreen(controller).size(), 3u);
    EXPECT_NE(trayAction(rig, QStringLiteral("Bring another… · Up to 3 at once")), nullptr);
    // An unchanged generation at the end shows that the refused commands started no sound.
    const auto generation = rig.neighbours.audio->playbackGeneration();
    rig.log.clear();
    // Three different reasons to refuse: one character too many, an id that is not in the list,
    // and a character that is already on screen.
    for (const std::string id : {"verivu", "nobody", "zozed"}) {
        // Built by hand, so that the refusal has to come from perform and not from the menu
        // leaving the choice out.
        auto bring = MenuItem::command("Bring", "bringCharacter");
        bring.representedID = id;
        controller.perform(bring);
    }
    EXPECT_EQ(onScreen(controller), (std::vector<std::string>{"zozed", "vida", "clock"}));
    EXPECT_EQ(rig.neighbours.audio->playbackGeneration(), generation);
    EXPECT_TRUE(rig.log.startingWith("library.setActive").empty()); // nothing saved or refreshed
}

TEST(AppControllerMenus, BringingOutWhileHiddenShowsEveryone) {
    AppRig rig;
    prepare(rig);
    auto& controller = rig.launch();
    choose(rig, QStringLiteral("Hide characters"));
    ASSERT_FALSE(controller.host()->isVisible());
    // Cleared here so the entries checked below cannot stem from the launch.
    rig.log.clear();
    auto bring = MenuItem::command("Bring", "bringCharacter");
    bring.representedID = "clock";
    controller.perform(bring);
    EXPECT_TRUE(controller.host()->isVisible());
    EXPECT_EQ(controller.host()->activeID(), "clock");
    // Zozed was on screen before the hiding and comes back along with the newcomer.
    EXPECT_TRUE(rig.log.contains("panel:zozed.orderFront"));
    EXPECT_TRUE(rig.log.contains("pack:clock.activate"));
}

TEST(AppControllerMenus, ACharacterTooBigForTheScreenIsBroughtOutSmaller) {
    AppRig rig;
    prepare(rig);
    // The visible frame, 800 by 250, is lower than Vida's 300 high frame, so the height and not
    // the width decides how much she shrinks.
    rig.screens.list = {{Rect(0, 0, 800, 260), Rect(0, 0, 800, 250), 1}};
    auto& controller = rig.launch();
    rig.neighbours.lightPanel->setFrame(Rect(0, 0, 200, 240));
    controller.perform([] {
        auto bring = MenuItem::command("Bring", "bringCharacter");
        bring.representedID = "vida";
        return bring;
    }());
    // fit = min(800 / 200, 250 / 300); the art 268 high: fit × 268 − 32.
    const double fit = 250.0 / 300.0;
    // The height ratio 250 / 300 is smaller than the width ratio of 4 and wins. 0.8333 × 268 =
    // 223.33, less 32 gives a stored height of about 191.33.
    EXPECT_NEAR(rig.defaults.number("dedazud.vida.desktopHeight").value_or(0), fit * 268 - 32, 1e-9);
    EXPECT_EQ(onScreen(controller), (std::vector<std::string>{"zozed", "vida"}));
}

TEST(AppControllerMenus, HideAndShowCharactersToggleTheCollection) {
    AppRig rig;
    prepare(rig);
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock"});
    auto& controller = rig.launch();
    rig.scheduler.advance(1);
    choose(rig, QStringLiteral("Hide characters"));
    EXPECT_FALSE(controller.host()->isVisible());
    // Hiding changes the visibility alone; the set stays, so the same two can come back.
    EXPECT_EQ(onScreen(controller), (std::vector<std::string>{"zozed", "clock"}));
    EXPECT_EQ(rig.neighbours.audio->currentCue(), InterfaceSoundCue::hide);
    // One entry switches between two titles, so the hide title is gone while the characters are
    // hidden.
    EXPECT_EQ(trayAction(rig, QStringLiteral("Hide characters")), nullptr);
    rig.scheduler.advance(1);
    choose(rig, QStringLiteral("Show characters"));
    EXPECT_TRUE(controller.host()->isVisible());
    EXPECT_EQ(rig.neighbours.audio->currentCue(), InterfaceSoundCue::reveal);
    EXPECT_NE(trayAction(rig, QStringLiteral("Hide characters")), nullptr);
    // "Hide all" only hides.
    choose(rig, QStringLiteral("Hide all"));
    EXPECT_FALSE(controller.host()->isVisible());
    // Chosen a second time to tell it from a toggle, which would bring the characters back here.
    choose(rig, QStringLiteral("Hide all"));
    EXPECT_FALSE(controller.host()->isVisible());
}

TEST(AppControllerMenus, HidingOneCharacter) {
    {
        // The only one: the whole collection hides and the character stays in the set.
        AppRig rig;
        prepare(rig);
        auto& controller = rig.launch();
        // Hiding the last one on screen must not empty the set, or "Show characters" would have
        // nothing to bring back.
        controller.perform(item(controller.menu("zozed"), "Hide Zozed"));
        EXPECT_FALSE(controller.host()->isVisible());
        EXPECT_EQ(onScreen(controller), std::vector<std::string>{"zozed"});
    }
    {
        // One of three: the last of the remaining two takes the focus.
        AppRig rig;
        prepare(rig);
        rig.defaults.setStringArray("collection.onScreen", {"zozed", "vida", "clock"});
        auto& controller = rig.launch();
        // Asking for Vida's menu focuses her, so hiding her takes away the focused character and
        // another has to follow. Of Zozed and the clock, the clock is the last in the set.
        controller.perform(item(controller.menu("vida"), "Hide Vida"));
        EXPECT_EQ(onScreen(controller), (std::vector<std::string>{"zozed", "clock"}));
        EXPECT_EQ(controller.host()->activeID(), "clock");
        EXPECT_TRUE(controller.host()->isVisible());
        EXPECT_EQ(rig.defaults.stringArray("collection.onScreen"), (std::vector<std::string>{"zozed", "clock"}));
    }
}

TEST(AppControllerMenus, AContextMenuActsOnItsOwnCharacter) {
    AppRig rig;
    prepare(rig);
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "vida"});
    // Seeded so that Vida is on screen without the focus, and opening her menu has something to
    // change.
    rig.defaults.setString("collection.activeCharacter", "zozed");
    auto& controller = rig.launch();
    // Kept as a value, because the test uses this same menu again after the focus has moved and
    // after she has left.
    const MenuModel vidaMenu = controller.menu("vida"); // the right click focuses her
    EXPECT_EQ(controller.host()->activeID(), "vida");
    EXPECT_EQ(vidaMenu.items.front().title, "Vida · Role of Vida");
    rig.neighbours.library->model().onUse("zozed");
    ASSERT_EQ(controller.host()->activeID(), "zozed");

    // The focus is back with Zozed, yet the item opens Vida's settings: it carries its own
    // character and makes that one active again.
    controller.perform(item(vidaMenu, "Settings…"));
    EXPECT_EQ(controller.host()->activeID(), "vida");
    EXPECT_TRUE(rig.log.contains("library.present:vida"));

    // Once she has left the desktop, her menu's items do nothing.
    controller.perform(item(controller.menu("vida"), "Hide Vida"));
    ASSERT_EQ(onScreen(controller), std::vector<std::string>{"zozed"});
    // A height other than the default of 320, so that "Default size" would leave a trace if it
    // still acted.
    rig.defaults.setNumber("dedazud.vida.desktopHeight", 250);
    rig.log.clear();
    for (const auto& title : {"Settings…", "Quick actions", "Hide Vida", "Default size"})
        controller.perform(item(vidaMenu, title));
    EXPECT_TRUE(rig.log.entries().empty()) << rig.log.text();
    EXPECT_EQ(rig.defaults.number("dedazud.vida.desktopHeight"), 250);
    EXPECT_EQ(controller.host()->activeID(), "zozed");
    EXPECT_TRUE(controller.host()->isVisible());
}

TEST(AppControllerMenus, BackToTheCharacterThatWasReplaced) {
    AppRig rig;
    prepare(rig);
    auto& controller = rig.launch();
    // Nothing stored: swapping back does nothing.
    controller.perform(MenuItem::command("Back", "swapBack"));
    EXPECT_EQ(controller.host()->activeID(), "zozed");
    EXPECT_EQ(trayAction(rig, QStringLiteral("Back to Zozed")), nullptr);

    // Swapping records Zozed as the replaced character, which makes the way back appear directly
    // under the menu's header.
    choose(rig, QStringLiteral("Vida")); // the swap choice
    ASSERT_EQ(onScreen(controller), std::vector<std::string>{"vida"});
    EXPECT_NE(trayAction(rig, QStringLiteral("Back to Zozed")), nullptr);
    EXPECT_EQ(rig.statusBar.item->menuTitles()[1], "Back to Zozed");

    // Brought back beside Vida, Zozed needs no way back.
    QAction* bring = trayAction(rig, QStringLiteral("Bring another…"));
    bring->menu()->actions()[0]->trigger(); // Zozed
    EXPECT_EQ(onScreen(controller), (std::vector<std::string>{"vida", "zozed"}));
    // Puts the focus on Vida again, the character whose menu offered the way back before. It is
    // missing now because Zozed stands on the desktop beside her.
    controller.perform(item(controller.menu("vida"), "Settings…"));
    EXPECT_EQ(trayAction(rig, QStringLiteral("Back to Zozed")), nullptr);

    // Taken off again, "Back to Zozed" swaps her back in Vida's place.
    controller.perform(item(controller.menu("zozed"), "Hide Zozed"));
    // The entry is back once Zozed is off the desktop. Choosing it replaces Vida, so the set holds
    // one character again and not two.
    choose(rig, QStringLiteral("Back to Zozed"));
    EXPECT_EQ(onScreen(controller), std::vector<std::string>{"zozed"});
}

TEST(AppControllerMenus, ARefreshWhileMenusAreOpenRunsOnceAfterTheLastCloses) {
    AppRig rig;
    prepare(rig);
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "vida"});
    rig.defaults.setString("collection.activeCharacter", "zozed");
    auto& controller = rig.launch();
    QMenu* tray = rig.statusBar.item->menu();
    // Declared after the rig and so destroyed before it. Qt skips an event filter that no longer
    // exists, so the tray menu needs no explicit removal.
    FillCounter counter;
    tray->installEventFilter(&counter);

    tray->popup(QPoint(20, 20)); // filled afresh as it opens
    EXPECT_EQ(counter.fills, 1);
    QMenu* swap = trayAction(rig, QStringLiteral("Swap character"))->menu();
    swap->popup(QPoint(200, 20));
    controller.popUpMenu("vida", Point{300, 300});
    // The popup opened last is the active one, which here is Vida's context menu. The pointer is
    // needed to close it further down.
    QWidget* context = QApplication::activePopupWidget();
    ASSERT_NE(context, nullptr);

    // Asked for twice while menus are open: the tray menu stays as it is.
    rig.neighbours.library->model().onUse("vida");
    // Triggering an action in code does not close the menu, so the tray, its submenu and the
    // context menu all stay open.
    choose(rig, QStringLiteral("Interface sounds"));
    EXPECT_EQ(counter.fills, 1);
    EXPECT_EQ(rig.statusBar.item->menuTitles().front(), "Zozed · Focus");

    swap->hide();
    tray->hide();
    rig.scheduler.runPosted();
    EXPECT_EQ(counter.fills, 1); // the context menu is still open
    // The last menu closes, which posts the refresh but does not run it; the next runPosted does.
    context->hide();
    EXPECT_EQ(counter.fills, 1); // one turn later
    rig.scheduler.runPosted();
    EXPECT_EQ(counter.fills, 2);
    // A second turn of the queue shows that the two requests were merged into one filling and
    // nothing is left over.
    rig.scheduler.runPosted();
    EXPECT_EQ(counter.fills, 2);
    EXPECT_EQ(rig.statusBar.item->menuTitles().front(), "Vida · Role of Vida");
    EXPECT_FALSE(trayAction(rig, QStringLiteral("Interface sounds"))->isChecked());
    // No event loop runs here, so objects given to deleteLater would linger. Their deletion is
    // carried out now, while the rig they may depend on is still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AppControllerMenus, OpeningAMenuWithTheSwapSubmenuTellsTheTutorial) {
    AppRig rig;
    prepare(rig);
    rig.launch();
    rig.neighbours.bubble->show("Notice", false, false);
    rig.log.clear();
    QMenu* tray = rig.statusBar.item->menu();
    // This submenu does not hold the swap choice, so opening it must not count as a step of the
    // tutorial.
    QMenu* actions = trayAction(rig, QStringLiteral("Character actions"))->menu();
    actions->popup(QPoint(10, 10));
    actions->hide();
    EXPECT_FALSE(rig.log.contains("onboarding.send:3"));
    tray->popup(QPoint(10, 10));
    EXPECT_TRUE(rig.log.contains("onboarding.send:3")); // openedSwap
    EXPECT_FALSE(rig.neighbours.bubble->visible);       // a menu hides the notice
    tray->hide();
}

TEST(AppControllerMenus, SizesForEveryOneAndInterfaceSounds) {
    AppRig rig;
    prepare(rig);
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock"});
    rig.defaults.setString("collection.activeCharacter", "zozed");
    auto& controller = rig.launch();
    // Both heights differ from 320 and from each other, so the reset has to reach the character
    // without the focus too.
    rig.defaults.setNumber("dedazud.zozed.desktopHeight", 400);
    rig.defaults.setNumber("dedazud.clock.desktopHeight", 200);
    choose(rig, QStringLiteral("Reset all sizes"));
    EXPECT_EQ(rig.defaults.number("dedazud.zozed.desktopHeight"), 320);
    EXPECT_EQ(rig.defaults.number("dedazud.clock.desktopHeight"), 320);
    EXPECT_EQ(controller.active(), "zozed"); // no character stays the acting one

    ASSERT_TRUE(trayAction(rig, QStringLiteral("Interface sounds"))->isChecked());
    choose(rig, QStringLiteral("Interface sounds"));
    // The choice has to arrive in three places: the stored setting, the sound player and the check
    // mark.
    EXPECT_EQ(rig.defaults.boolean("collection.interfaceSounds"), false);
    EXPECT_FALSE(rig.neighbours.audio->enabled());
    EXPECT_FALSE(trayAction(rig, QStringLiteral("Interface sounds"))->isChecked());
    choose(rig, QStringLiteral("Interface sounds"));
    EXPECT_EQ(rig.defaults.boolean("collection.interfaceSounds"), true);

    // Acts on the focused character, so the setting is stored under zozed and not under clock.
    choose(rig, QStringLiteral("Mirror"));
    EXPECT_EQ(rig.defaults.boolean("dedazud.zozed.mirrored"), true);
    EXPECT_TRUE(controller.spriteView().mirrored());
    EXPECT_TRUE(trayAction(rig, QStringLiteral("Mirror"))->isChecked());
}

TEST(AppControllerMenus, TheFocusLightsActionsFromTheMenu) {
    AppRig rig;
    prepare(rig);
    auto& controller = rig.launch();
    choose(rig, QStringLiteral("Start focus"));
    EXPECT_EQ(controller.focusLight().timerSession().timer.status(), TimerStatus::running);
    // While the timer runs, the menu offers "Pause".
    EXPECT_NE(trayAction(rig, QStringLiteral("Pause")), nullptr);
    choose(rig, QStringLiteral("Reset"));
    EXPECT_EQ(controller.focusLight().timerSession().timer.status(), TimerStatus::idle);
}
