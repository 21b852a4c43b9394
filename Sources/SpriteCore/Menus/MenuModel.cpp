/*
 * Makes the kinds of menu item, and walks a finished menu tree to find an item, to bind its
 * commands to a character or to print it as text. Each walk calls itself on an item's submenu, so
 * nested menus need no special handling.
 */
#include "Menus/MenuModel.hpp"

#include <filesystem>

namespace quillabode {

MenuItem MenuItem::makeSeparator() {
    MenuItem item;
    item.separator = true;
    return item;
}

MenuItem MenuItem::command(std::string title, std::string action, std::string key) {
    MenuItem item;
    item.title = std::move(title);
    item.action = std::move(action);
    item.key = std::move(key);
    return item;
}

MenuItem MenuItem::label(std::string title) {
    MenuItem item;
    item.title = std::move(title);
    item.enabled = false;
    return item;
}

MenuItem MenuItem::parent(std::string title, std::string submenuTitle, std::vector<MenuItem> items) {
    MenuItem item;
    item.title = std::move(title);
    // Set apart from the list, so a parent without items is still a parent; write() marks it
    // "(empty)".
    item.hasSubmenu = true;
    item.submenuTitle = std::move(submenuTitle);
    item.submenu = std::move(items);
    return item;
}

namespace {

// Searches depth first and the first match wins: an item inside a submenu is found before a later
// top-level item with the same title. The pointer leads into the given list.
const MenuItem* findIn(const std::vector<MenuItem>& items, const std::string& title) {
    for (const auto& item : items) {
        if (!item.separator && item.title == title) return &item;
        if (const MenuItem* found = findIn(item.submenu, title)) return found;
    }
    return nullptr;
}

void bindItems(std::vector<MenuItem>& items, const std::string& characterID) {
    for (auto& item : items) {
        bindItems(item.submenu, characterID);
        if (item.isCommand()) item.boundCharacter = characterID;
    }
}

// Writes one line an item, indented two spaces a level, with marks only for what is set: a command
// with the key j prints as "Quick actions {openQuickActions} ^j", and a bound character zozed adds
// " @zozed".
void write(std::string& text, const std::vector<MenuItem>& items, int depth) {
    for (const auto& item : items) {
        text.append(static_cast<std::size_t>(depth) * 2, ' ');
        if (item.separator) {
            text += "---\n";
            continue;
        }
        if (item.checked) text += "[x] ";
        text += item.title;
        if (!item.action.empty()) {
            text += " {" + item.action;
            if (item.representedID) text += " " + *item.representedID;
            text += "}";
        }
        if (!item.key.empty()) text += " ^" + item.key;
        if (item.image) text += " <" + std::filesystem::path(*item.image).filename().string() + ">";
        if (!item.enabled) text += " (disabled)";
        if (item.boundCharacter) text += " @" + *item.boundCharacter;
        if (item.hasSubmenu) {
            text += " >";
            if (!item.submenuTitle.empty()) text += " " + item.submenuTitle;
            if (item.submenu.empty()) text += " (empty)";
        }
        text += "\n";
        write(text, item.submenu, depth + 1);
    }
}

} // namespace

const MenuItem* MenuModel::find(const std::string& itemTitle) const { return findIn(items, itemTitle); }

// Works on its own copy of the menu, so a caller that does not move its menu in keeps it unbound.
MenuModel bindContextMenu(MenuModel menu, const std::string& characterID) {
    bindItems(menu.items, characterID);
    return menu;
}

std::string snapshot(const MenuModel& menu) {
    std::string text;
    write(text, menu.items, 0);
    return text;
}

} // namespace quillabode
