/*
 * Checks the menu built from the application's state and a set of flags: which items appear, in
 * what order, and which are enabled, ticked or bound to a character. The menu tests start from one
 * common state, change the fields under test, build a menu and look at it either whole, in text
 * form, or item by item. Nothing is clicked; actions are compared as the strings the items carry.
 * The last two tests cover the binding step on a hand-built menu and the conversion between action
 * names and values.
 */
#include "Menus/CharacterMenu.hpp"
#include "Menus/MenuAction.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

/// Zozed alone on screen and focused, every character available.
CharacterMenuState zozedAlone() {
    // The order here is the order in the submenus, and tests address items by position, so
    // inserting a character shifts their indexes. Zavo is in the list although it is never
    // offered: six characters give five entries.
    CharacterMenuState state;
    state.characters = {{"zozed", "Zozed", false, "Focus", "/res/zozed.png", false},
                        {"vida", "Vida", false, "Breathing guide", "/res/meditation.png", false},
                        {"zavo", "Zavo", false, "Cat", "/res/cat.png", false},
                        {"clock", "Ziruru Vira", true, "World clocks", "/res/clock.png", false},
                        {"verivu", "Verivu", true, "Day ledger", std::nullopt, true},
                        {"intern-orlek", "Intern Orlek", false, "Personal intern", "/res/intern.png", false}};
    state.active = "zozed";
    state.hasHost = true;
    state.visible = true;
    state.onScreen = {"zozed"};
    state.available = {"zozed", "vida", "zavo", "clock", "verivu", "intern-orlek"};
    state.primaryTitle = "Start";
    state.appName = "Quillabode";
    return state;
}

std::vector<std::string> titles(const std::vector<MenuItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.separator ? "---" : item.title);
    return result;
}

// find also reaches into submenus, as Compact size and Mirror are looked up through here. The
// result refers into menu, so the menu must outlive its use.
const MenuItem& item(const MenuModel& menu, const std::string& title) {
    const MenuItem* found = menu.find(title);
    if (!found) throw std::runtime_error("no item " + title);
    return *found;
}

} // namespace

TEST(CharacterMenu, TrayMenuSnapshot) {
    const auto menu = CharacterMenu::make(zozedAlone(), {true, true, false});
    // In the text form, braces hold the action and the character it names, angle brackets the
    // image, ^ the shortcut and @ the character an item is bound to. Zozed is ticked under Swap
    // and missing under Bring, being active and on screen; Verivu has no image and so no brackets.
    EXPECT_EQ(snapshot(menu), R"(Zozed · Focus (disabled)
Swap character > Swap character
  [x] Zozed {swapCharacter zozed} <zozed.png>
  Vida {swapCharacter vida} <meditation.png>
  Ziruru Vira {swapCharacter clock} <clock.png>
  Verivu {swapCharacter verivu}
  Intern Orlek {swapCharacter intern-orlek} <intern.png>
Bring another… > Bring another…
  Vida {bringCharacter vida} <meditation.png>
  Ziruru Vira {bringCharacter clock} <clock.png>
  Verivu {bringCharacter verivu}
  Intern Orlek {bringCharacter intern-orlek} <intern.png>
All characters > All characters
  Along the right edge {arrangeRight}
  Along the bottom {arrangeBottom}
  ---
  Compact size {toggleCompactSize}
  Make all smaller {allSmaller}
  Make all larger {allLarger}
  Reset all sizes {allDefaultSize}
  ---
  Hide all {hideAll}
---
Hide characters {toggleVisible}
Quick actions {openQuickActions} ^j
Settings… {openLibrary} ^,
Check for updates… {checkForUpdates}
Send feedback… {sendFeedback}
[x] Interface sounds {toggleInterfaceSounds}
---
Smaller {smaller}
Larger {larger}
Default size {defaultSize}
---
Character actions >
  Start {quickPrimaryAction}
  Reset {quickSecondaryAction}
  Mirror {toggleMirror}
---
Quit Quillabode {quit} ^q
)");
}

TEST(CharacterMenu, ContextMenuSnapshot) {
    // Vida right-clicked beside Zozed: every command acts on her.
    auto state = zozedAlone();
    state.active = "vida";
    state.onScreen = {"zozed", "vida"};
    state.previous = "clock";
    state.primaryTitle = "Begin";
    state.interfaceSounds = false;
    // The third flag makes the menu contextual: enabled commands gain @vida, and Hide characters
    // becomes Hide Vida with another action. Zozed is on screen already, so that swap entry is
    // disabled and has neither action nor binding. Parents, the header and separators are not
    // bound.
    const auto menu = CharacterMenu::make(state, {true, true, true});
    EXPECT_EQ(snapshot(menu), R"(Vida · Breathing guide (disabled)
Back to Ziruru Vira {swapBack} <clock.png> @vida
Swap character > Swap character
  Zozed <zozed.png> (disabled)
  [x] Vida {swapCharacter vida} <meditation.png> @vida
  Ziruru Vira {swapCharacter clock} <clock.png> @vida
  Verivu {swapCharacter verivu} @vida
  Intern Orlek {swapCharacter intern-orlek} <intern.png> @vida
Bring another… > Bring another…
  Ziruru Vira {bringCharacter clock} <clock.png> @vida
  Verivu {bringCharacter verivu} @vida
  Intern Orlek {bringCharacter intern-orlek} <intern.png> @vida
All characters > All characters
  Along the right edge {arrangeRight} @vida
  Along the bottom {arrangeBottom} @vida
  ---
  Compact size {toggleCompactSize} @vida
  Make all smaller {allSmaller} @vida
  Make all larger {allLarger} @vida
  Reset all sizes {allDefaultSize} @vida
  ---
  Hide all {hideAll} @vida
---
Hide Vida {hideCharacter} @vida
Quick actions {openQuickActions} ^j @vida
Settings… {openLibrary} ^, @vida
Check for updates… {checkForUpdates} @vida
Send feedback… {sendFeedback} @vida
Interface sounds {toggleInterfaceSounds} @vida
---
Smaller {smaller} @vida
Larger {larger} @vida
Default size {defaultSize} @vida
---
Character actions >
  Begin {quickPrimaryAction} @vida
  End {quickSecondaryAction} @vida
---
Quit Quillabode {quit} ^q @vida
)");
}

TEST(CharacterMenu, FlagsDecideSettingsQuitAndTheVisibilityItem) {
    struct Case {
        CharacterMenuFlags flags;
        bool settings;
        bool quit;
        std::string visibility;
    };
    // The first flag brings Quit, the second Settings and the third the contextual form. The dock
    // case tells the first two apart, being the one in which they differ.
    const std::vector<Case> cases{{{true, true, false}, true, true, "Hide characters"},     // tray
                                  {{false, false, false}, false, false, "Hide characters"}, // character menu
                                  {{false, true, false}, true, false, "Hide characters"},   // dock menu
                                  {{true, true, true}, true, true, "Hide Zozed"}};          // context menu
    for (const auto& test : cases) {
        const auto menu = CharacterMenu::make(zozedAlone(), test.flags);
        const auto top = titles(menu.items);
        const auto has = [&](const std::string& title) {
            return std::find(top.begin(), top.end(), title) != top.end();
        };
        EXPECT_EQ(has("Settings…"), test.settings);
        EXPECT_EQ(has("Quit Quillabode"), test.quit);
        // Without Quit the separator before it goes too, so Character actions is the last entry
        // and no separator is left at the end.
        EXPECT_EQ(top.back(), test.quit ? "Quit Quillabode" : "Character actions");
        EXPECT_TRUE(has(test.visibility));
        // Position 5 follows the header, three parents and a separator. It holds because no
        // previous character is set; a Back to item would move it by one.
        EXPECT_EQ(menu.items[5].title, test.visibility);
    }
}

TEST(CharacterMenu, ZavoIsNeverListed) {
    auto state = zozedAlone();
    // Zavo is on screen and in the available set, so its absence from the swap list comes from a
    // rule about Zavo itself.
    state.onScreen = {"zozed", "zavo"};
    for (const bool contextual : {false, true}) {
        const auto menu = CharacterMenu::make(state, {true, true, contextual});
        for (const auto& parent : {"Swap character", "Bring another…"})
            for (const auto& choice : item(menu, parent).submenu)
                EXPECT_NE(choice.representedID, "zavo") << parent;
        EXPECT_EQ(menu.find("Zavo"), nullptr);
    }
}

TEST(CharacterMenu, BringAnotherWhenTheSetIsFullOrEveryoneIsOut) {
    auto state = zozedAlone();
    state.onScreen = {"zozed", "vida", "clock"};
    auto menu = CharacterMenu::make(state, {true, true, false});
    // full refers into menu.items, so its checks must come before menu is assigned again further
    // down.
    const auto& full = menu.items[2];
    EXPECT_EQ(full.title, "Bring another… · Up to 3 at once");
    EXPECT_FALSE(full.enabled);
    EXPECT_FALSE(full.hasSubmenu);
    EXPECT_TRUE(full.action.empty());
    EXPECT_EQ(menu.find("Bring another…"), nullptr);

    // Everyone listed is out but the set has room: an empty submenu.
    state.characters.resize(3); // zozed, vida, zavo
    state.onScreen = {"zozed", "vida"};
    menu = CharacterMenu::make(state, {true, true, false});
    // Zavo is left over and there is room for a third, yet it is not offered. The entry stays an
    // enabled parent with nothing in it, whereas a full set turns it into a disabled line without
    // a submenu.
    const auto& empty = item(menu, "Bring another…");
    EXPECT_TRUE(empty.hasSubmenu);
    EXPECT_TRUE(empty.enabled);
    EXPECT_TRUE(empty.submenu.empty());
}

TEST(CharacterMenu, SwapItemsOfOtherOnScreenCharactersAreDisabled) {
    auto state = zozedAlone();
    state.onScreen = {"zozed", "clock"};
    const auto menu = CharacterMenu::make(state, {true, true, false});
    const auto& swap = item(menu, "Swap character").submenu;
    // Six characters without Zavo make five, so position 2 is the clock although it is fourth in
    // the state.
    ASSERT_EQ(swap.size(), 5u);
    EXPECT_TRUE(swap[0].checked && swap[0].enabled && swap[0].action == "swapCharacter"); // Zozed, the active one
    EXPECT_FALSE(swap[2].enabled);                                                        // the clock, out already
    EXPECT_TRUE(swap[2].action.empty());
    EXPECT_FALSE(swap[2].checked);
    EXPECT_TRUE(swap[1].enabled && !swap[1].checked);
}

TEST(CharacterMenu, BackToRules) {
    struct Case {
        std::string name;
        std::optional<std::string> previous;
        bool hasHost;
        std::vector<std::string> onScreen;
        std::set<std::string> available;
        bool shown;
    };
    const std::set<std::string> all{"zozed", "vida", "zavo", "clock", "verivu", "intern-orlek"};
    // The item needs a stored previous character that is not the active one, is available and is
    // not on screen, and it needs a host. The first case meets all of this; each of the others
    // fails somewhere.
    const std::vector<Case> cases{
        {"shown", "vida", true, {"zozed"}, all, true},
        {"nothing stored", std::nullopt, true, {"zozed"}, all, false},
        {"the active character itself", "zozed", true, {"zozed"}, all, false},
        {"no runtime for it", "vida", true, {"zozed"}, {"zozed", "clock"}, false},
        {"already on screen", "vida", true, {"zozed", "vida"}, all, false},
        {"no host", "vida", false, {}, all, false},
    };
    for (const auto& test : cases) {
        auto state = zozedAlone();
        state.previous = test.previous;
        state.hasHost = test.hasHost;
        state.onScreen = test.onScreen;
        state.available = test.available;
        const auto menu = CharacterMenu::make(state, {true, true, false});
        const MenuItem* back = menu.find("Back to Vida");
        EXPECT_EQ(back != nullptr, test.shown) << test.name;
        if (!back) continue;
        // It stands directly below the header and takes its name and image from the previous
        // character.
        EXPECT_EQ(menu.items[1].title, "Back to Vida");
        EXPECT_EQ(back->action, "swapBack");
        EXPECT_EQ(back->image, "/res/meditation.png");
    }
}

TEST(CharacterMenu, WithoutAHost) {
    auto state = zozedAlone();
    state.hasHost = false;
    state.visible = false;
    // With nobody on screen, Bring offers the active Zozed as well. The available set is empty
    // too, and yet the swap entries stay enabled: without a host it does not limit them.
    state.onScreen = {};
    state.available = {};
    state.previous = "vida";
    const auto menu = CharacterMenu::make(state, {true, true, false});
    EXPECT_NE(menu.find("Show characters"), nullptr);
    EXPECT_EQ(menu.find("Back to Vida"), nullptr);
    std::vector<std::string> brought;
    for (const auto& choice : item(menu, "Bring another…").submenu)
        brought.push_back(*choice.representedID);
    EXPECT_EQ(brought, (std::vector<std::string>{"zozed", "vida", "clock", "verivu", "intern-orlek"}));
    for (const auto& choice : item(menu, "Swap character").submenu)
        EXPECT_TRUE(choice.enabled);
}

TEST(CharacterMenu, CompactSizeChecksAndDisablesTheThreeSizeItems) {
    auto state = zozedAlone();
    state.compactSize = true;
    const auto menu = CharacterMenu::make(state, {true, true, false});
    EXPECT_TRUE(item(menu, "Compact size").checked);
    for (const auto& title : {"Make all smaller", "Make all larger", "Reset all sizes"})
        EXPECT_FALSE(item(menu, title).enabled) << title;
    for (const auto& title : {"Along the right edge", "Along the bottom", "Hide all", "Smaller", "Larger"})
        EXPECT_TRUE(item(menu, title).enabled) << title;
}

TEST(CharacterMenu, CharacterActionsByCharacter) {
    struct Case {
        std::string active;
        bool runsTimer;
        std::vector<std::string> actions;
    };
    // Go comes from primaryTitle. What follows depends on the character: Reset and Mirror for
    // Zozed, End for Vida, Reset for Verivu with a timer running, nothing more for the clock, and
    // the intern's own items after a separator.
    const std::vector<Case> cases{
        {"zozed", false, {"Go", "Reset", "Mirror"}},
        {"vida", false, {"Go", "End"}},
        {"verivu", true, {"Go", "Reset"}},
        {"clock", false, {"Go"}},
        {"intern-orlek", false, {"Go", "---", "Talk"}},
    };
    for (const auto& test : cases) {
        auto state = zozedAlone();
        state.active = test.active;
        state.activeRunsTimer = test.runsTimer;
        state.primaryTitle = "Go";
        // Set in every case, so the other rows also show that these items stay out of menus that
        // are not the intern's.
        state.internItems = std::vector<MenuItem>{MenuItem::command("Talk", "talk")};
        state.internItems->front().ownTarget = true;
        const auto menu = CharacterMenu::make(state, {true, true, true});
        const auto& actions = item(menu, "Character actions");
        EXPECT_EQ(titles(actions.submenu), test.actions) << test.active;
        if (test.active == "intern-orlek") {
            // The intern's own items keep their own action and are not bound to the character.
            EXPECT_EQ(actions.submenu[2].action, "talk");
            EXPECT_EQ(actions.submenu[2].boundCharacter, std::nullopt);
        }
    }
    auto state = zozedAlone();
    state.mirrored = true;
    EXPECT_TRUE(item(CharacterMenu::make(state, {}), "Mirror").checked);
}

TEST(CharacterMenu, TheDancerPlaysOnlyWhenItCanControlThePlayer) {
    struct Case {
        bool canControl;
        bool playing;
        std::string primary;
    };
    // Two independent facts: playing picks the title, Pause or Play, and canControl enables both
    // commands. The last case is playing without control, so it reads Pause and is disabled.
    for (const auto& test : std::vector<Case>{{true, true, "Pause"}, {true, false, "Play"}, {false, true, "Pause"}}) {
        auto state = zozedAlone();
        state.active = "zeredo";
        state.dancer = CharacterMenuState::Dancer{test.canControl, test.playing};
        // The submenu is copied, because the menu returned by make is a temporary that ends with
        // this statement.
        const auto actions = item(CharacterMenu::make(state, {}), "Character actions").submenu;
        ASSERT_EQ(titles(actions), (std::vector<std::string>{test.primary, "Next track"}));
        EXPECT_EQ(actions[0].enabled, test.canControl);
        EXPECT_EQ(actions[1].enabled, test.canControl);
        EXPECT_EQ(actions[1].action, "zeredoNextTrack");
    }
}

TEST(CharacterMenu, ASwitchedOffCharacterHasNoActions) {
    auto state = zozedAlone();
    state.activeEnabled = false;
    const auto menu = CharacterMenu::make(state, {true, true, true});
    // Switched off means inert: the entries stay in the list but carry no action, and even in a
    // contextual menu they are not bound.
    for (const auto& action : item(menu, "Character actions").submenu) {
        EXPECT_FALSE(action.enabled) << action.title;
        EXPECT_TRUE(action.action.empty()) << action.title;
        EXPECT_EQ(action.boundCharacter, std::nullopt);
    }
    // The rest of the menu works as ever.
    for (const auto& title : {"Quick actions", "Hide Zozed", "Smaller", "Settings…", "Quit Quillabode"})
        EXPECT_TRUE(item(menu, title).enabled) << title;
    // Entry 1 is Vida: swapping away from a switched-off character must remain possible.
    EXPECT_TRUE(item(menu, "Swap character").submenu[1].enabled);
}

TEST(MenuModel, BindingReachesEveryCommandAndNothingElse) {
    MenuModel menu;
    // Deep and Deeper sit one and two levels down, so binding must recurse. Own is a command at
    // the top, and ownTarget exempts it just as it does the intern's items.
    menu.items = {MenuItem::label("Header"), MenuItem::makeSeparator(),
                  MenuItem::parent("Parent", "Parent",
                                   {MenuItem::command("Deep", "smaller"),
                                    MenuItem::parent("Inner", "", {MenuItem::command("Deeper", "larger")})}),
                  MenuItem::command("Own", "talk")};
    menu.items.back().ownTarget = true;
    const auto bound = bindContextMenu(menu, "clock");
    EXPECT_EQ(snapshot(bound), R"(Header (disabled)
---
Parent > Parent
  Deep {smaller} @clock
  Inner >
    Deeper {larger} @clock
Own {talk}
)");
    EXPECT_EQ(snapshot(menu).find('@'), std::string::npos); // the original stays as it was
}

// Menu items carry actions as strings, and these must match exactly: a trailing colon or an empty
// string gives no action, not the nearest one.
TEST(MenuAction, RawValuesGoBothWays) {
    for (const auto* raw : {"swapBack", "swapCharacter", "bringCharacter", "toggleVisible", "hideCharacter", "quit",
                            "zeredoNextTrack", "toggleMirror", "allDefaultSize"}) {
        const auto action = menuActionFromString(raw);
        ASSERT_TRUE(action) << raw;
        EXPECT_EQ(toString(*action), raw);
    }
    EXPECT_EQ(menuActionFromString("swapCharacter:"), std::nullopt);
    EXPECT_EQ(menuActionFromString(""), std::nullopt);
}
