/*
 * Builds the whole character menu as plain data from the state it is given. make() lays out the
 * items from top to bottom and calls helpers for the submenus; the helpers decide from the state
 * which characters appear and which items are checked or disabled. An item carries its command as
 * the text of a MenuAction, and one made by characterChoice() also carries the character's id. The
 * contextual form is bound to the active character as the last step, once its items are all in
 * place.
 */
#include "Menus/CharacterMenu.hpp"

#include "Host/OnScreenSet.hpp"
#include "Menus/MenuAction.hpp"

#include <algorithm>

namespace quillabode {

namespace {

const std::string middleDot = " \u00b7 ";

std::string raw(MenuAction action) { return std::string(toString(action)); }

MenuItem command(const std::string& title, MenuAction action, const std::string& key = {}) {
    return MenuItem::command(title, raw(action), key);
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The pointer leads into state.characters, so it lasts only while that vector stays unchanged; an
// unknown id gives nullptr.
const CharacterEntry* entry(const CharacterMenuState& state, const std::string& id) {
    for (const auto& character : state.characters)
        if (character.id == id) return &character;
    return nullptr;
}

std::string nameOf(const CharacterMenuState& state, const std::string& id) {
    const CharacterEntry* found = entry(state, id);
    return found ? found->name : id;
}

std::vector<MenuItem> swapItems(const CharacterMenuState& state) {
    std::vector<MenuItem> items;
    for (const auto& character : state.characters) {
        if (character.id == CharacterMenu::zavoID) continue;
        auto item = CharacterMenu::characterChoice(character, raw(MenuAction::swapCharacter));
        // The active character is tested first: it may be on screen too, yet it keeps its action
        // and gets the check mark. Others on screen lose their action as well as being disabled,
        // so their items no longer hold a command.
        if (character.id == state.active) {
            item.checked = true;
        } else if (contains(state.onScreen, character.id)) {
            item.action.clear();
            item.enabled = false;
        }
        items.push_back(std::move(item));
    }
    return items;
}

MenuItem bringItem(const CharacterMenuState& state) {
    // The limit counts only once a host exists; without one the list is offered whatever onScreen
    // holds. The 3 in the label is a literal, so a change of OnScreenSet::maximum needs a change
    // here too.
    if (state.hasHost && state.onScreen.size() >= OnScreenSet::maximum) {
        return MenuItem::label("Bring another\u2026" + middleDot + "Up to 3 at once");
    }
    std::vector<MenuItem> items;
    for (const auto& character : state.characters) {
        if (character.id == CharacterMenu::zavoID || contains(state.onScreen, character.id)) continue;
        items.push_back(CharacterMenu::characterChoice(character, raw(MenuAction::bringCharacter)));
    }
    return MenuItem::parent("Bring another\u2026", "Bring another\u2026", std::move(items));
}

MenuItem allCharactersItem(const CharacterMenuState& state) {
    auto compact = command("Compact size", MenuAction::toggleCompactSize);
    // Has to be set before the list below, which takes a copy of the item.
    compact.checked = state.compactSize;
    std::vector<MenuItem> items{command("Along the right edge", MenuAction::arrangeRight),
                                command("Along the bottom", MenuAction::arrangeBottom),
                                MenuItem::makeSeparator(),
                                compact,
                                command("Make all smaller", MenuAction::allSmaller),
                                command("Make all larger", MenuAction::allLarger),
                                command("Reset all sizes", MenuAction::allDefaultSize),
                                MenuItem::makeSeparator(),
                                command("Hide all", MenuAction::hideAll)};
    // Indexes 4 to 6 are "Make all smaller", "Make all larger" and "Reset all sizes"; the two
    // arrange commands, the separator and "Compact size" take 0 to 3. Inserting or moving an entry
    // above them means adjusting this range, or compact size would disable the wrong items.
    for (std::size_t index = 4; index <= 6; ++index)
        items[index].enabled = !state.compactSize;
    return MenuItem::parent("All characters", "All characters", std::move(items));
}

std::vector<MenuItem> characterActions(const CharacterMenuState& state) {
    std::vector<MenuItem> items;
    auto primary = command(state.primaryTitle, MenuAction::quickPrimaryAction);
    if (state.dancer) {
        primary.title = state.dancer->playing ? "Pause" : "Play";
        primary.enabled = state.dancer->canControl;
        items.push_back(primary);
        auto next = command("Next track", MenuAction::zeredoNextTrack);
        next.enabled = state.dancer->canControl;
        items.push_back(next);
    } else {
        items.push_back(primary);
    }
    // At most one of these branches adds items, and the ids win over activeRunsTimer: for vida
    // with a timer the second action is "End", not "Reset".
    if (state.active == CharacterMenu::zozedID) {
        items.push_back(command("Reset", MenuAction::quickSecondaryAction));
        auto mirror = command("Mirror", MenuAction::toggleMirror);
        mirror.checked = state.mirrored;
        items.push_back(mirror);
    } else if (state.active == CharacterMenu::vidaID) {
        items.push_back(command("End", MenuAction::quickSecondaryAction));
    } else if (state.active == CharacterMenu::internID) {
        if (state.internItems) {
            items.push_back(MenuItem::makeSeparator());
            items.insert(items.end(), state.internItems->begin(), state.internItems->end());
        }
    } else if (state.activeRunsTimer) {
        items.push_back(command("Reset", MenuAction::quickSecondaryAction));
    }
    // Runs after all items are added, so it overrides the enabled states set above and covers the
    // intern's items too.
    if (!state.activeEnabled) {
        // A resting character's own actions only show its notice; the menu offers none of them.
        for (auto& item : items) {
            if (item.separator) continue;
            item.action.clear();
            item.enabled = false;
        }
    }
    return items;
}

} // namespace

// The choices in one list share the same action, so representedID is what tells them apart.
MenuItem CharacterMenu::characterChoice(const CharacterEntry& character, const std::string& action) {
    auto item = MenuItem::command(character.name, action);
    item.representedID = character.id;
    item.image = character.preview;
    return item;
}

MenuModel CharacterMenu::make(const CharacterMenuState& state, CharacterMenuFlags flags) {
    MenuModel menu;
    auto& items = menu.items;
    const CharacterEntry* active = entry(state, state.active);
    items.push_back(MenuItem::label(active ? active->name + middleDot + active->role : state.active));

    // Going back is offered only when the previous character differs from the active one, the host
    // exists and holds a runtime for it, and it is not already on screen.
    if (state.previous && *state.previous != state.active && state.hasHost && state.available.count(*state.previous) &&
        !contains(state.onScreen, *state.previous)) {
        auto back = command("Back to " + nameOf(state, *state.previous), MenuAction::swapBack);
        if (const CharacterEntry* previous = entry(state, *state.previous)) back.image = previous->preview;
        items.push_back(back);
    }
    items.push_back(MenuItem::parent("Swap character", "Swap character", swapItems(state)));
    items.push_back(bringItem(state));
    items.push_back(allCharactersItem(state));
    items.push_back(MenuItem::makeSeparator());
    if (flags.contextual) {
        items.push_back(command("Hide " + nameOf(state, state.active), MenuAction::hideCharacter));
    } else {
        // Without a host the title is "Show characters" even if `visible` is set.
        items.push_back(
            command(state.hasHost && state.visible ? "Hide characters" : "Show characters", MenuAction::toggleVisible));
    }
    items.push_back(command("Quick actions", MenuAction::openQuickActions, "j"));
    if (flags.includeSettings) items.push_back(command("Settings\u2026", MenuAction::openLibrary, ","));
    items.push_back(command("Check for updates\u2026", MenuAction::checkForUpdates));
    items.push_back(command("Send feedback\u2026", MenuAction::sendFeedback));
    auto sounds = command("Interface sounds", MenuAction::toggleInterfaceSounds);
    sounds.checked = state.interfaceSounds;
    items.push_back(sounds);
    items.push_back(MenuItem::makeSeparator());
    items.push_back(command("Smaller", MenuAction::smaller));
    items.push_back(command("Larger", MenuAction::larger));
    items.push_back(command("Default size", MenuAction::defaultSize));
    items.push_back(MenuItem::makeSeparator());
    items.push_back(MenuItem::parent("Character actions", "", characterActions(state)));
    if (flags.includeQuit) {
        items.push_back(MenuItem::makeSeparator());
        items.push_back(command("Quit " + state.appName, MenuAction::quit, "q"));
    }
    // Binding walks the finished tree, so an item added later would stay unbound. `items` refers
    // into `menu` and must not be used once that is moved.
    if (flags.contextual) return bindContextMenu(std::move(menu), state.active);
    return menu;
}

} // namespace quillabode
