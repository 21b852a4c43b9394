#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// One entry of a menu: a separator, a command, or a parent of a submenu. A plain value: menus are
/// built afresh from the current state, never edited item by item.
struct MenuItem {
    bool separator = false;
    std::string title;
    /// The raw value of the controller's command (a MenuAction), or the owner's own action for an item
    /// with `ownTarget`; empty for an item without action.
    std::string action;
    /// Pressed together with the platform's command modifier; empty for none.
    std::string key;
    bool checked = false;
    /// Shown as built; nothing validates it later.
    bool enabled = true;
    /// The picture beside the title: a file path.
    std::optional<std::string> image;
    /// The character the item stands for.
    std::optional<std::string> representedID;
    /// The action belongs to the item's own owner, not to the controller; such items are never bound.
    bool ownTarget = false;
    /// Set on the commands of a character's context menu: choosing the item acts on this character,
    /// and does nothing once it has left the desktop.
    std::optional<std::string> boundCharacter;
    /// A parent item has a submenu, possibly empty.
    bool hasSubmenu = false;
    std::string submenuTitle;
    std::vector<MenuItem> submenu;

    /// Whether choosing the item sends a command to the controller.
    bool isCommand() const { return !separator && !action.empty() && !ownTarget; }

    static MenuItem makeSeparator();
    static MenuItem command(std::string title, std::string action, std::string key = {});
    /// An item without action, shown disabled.
    static MenuItem label(std::string title);
    static MenuItem parent(std::string title, std::string submenuTitle, std::vector<MenuItem> items);

    bool operator==(const MenuItem&) const = default;
};

struct MenuModel {
    std::string title;
    std::vector<MenuItem> items;

    /// The first item with the title at any depth, searched depth first; nullptr when none.
    const MenuItem* find(const std::string& title) const;

    bool operator==(const MenuModel&) const = default;
};

/// A copy of the menu whose commands, at every depth, act on the character. Items without a command
/// and items with their own target are left as they are.
MenuModel bindContextMenu(MenuModel menu, const std::string& characterID);

/// A readable text of the menu, one item a line, submenus indented by two spaces: separators as "---",
/// a checked item with "[x] ", then the title and, when present, "{action id}", "^key", "<image file>",
/// "(disabled)", "@bound character", and for a parent ">" and its submenu's title ("(empty)" without items).
std::string snapshot(const MenuModel& menu);

} // namespace quillabode
