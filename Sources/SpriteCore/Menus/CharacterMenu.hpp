#pragma once

#include "Host/CharacterCatalog.hpp"
#include "Menus/MenuModel.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillabode {

/// Everything the character menu shows, read from the controller when the menu is built.
struct CharacterMenuState {
    /// Every character this run offers, in display order.
    std::vector<CharacterEntry> characters;
    /// The character the menu's per-character commands act on.
    std::string active;
    /// The character the active one last replaced, when it names a known character.
    std::optional<std::string> previous;
    /// The character host exists (after launch).
    bool hasHost = false;
    bool visible = false;
    std::vector<std::string> onScreen;
    /// The characters the host holds a runtime for.
    std::set<std::string> available;
    bool compactSize = false;
    bool interfaceSounds = true;
    /// The focus light is drawn mirrored.
    bool mirrored = false;
    /// The configuration lets the active character run.
    bool activeEnabled = true;
    /// The title of the active character's primary quick action.
    std::string primaryTitle;
    /// The active character is the music dancer: whether it can drive the player and a known track plays.
    struct Dancer {
        bool canControl = false;
        bool playing = false;
        bool operator==(const Dancer&) const = default;
    };
    std::optional<Dancer> dancer;
    /// The active character has a pack controller whose manifest lists the timer behaviour.
    bool activeRunsTimer = false;
    /// The personal intern's own context items, when its runtime exists.
    std::optional<std::vector<MenuItem>> internItems;
    /// The application's display name.
    std::string appName;

    bool operator==(const CharacterMenuState&) const = default;
};

/// Where a character menu is shown: the tray menu has all three flags false but the first two;
/// a character's context menu has all three.
struct CharacterMenuFlags {
    bool includeQuit = false;
    bool includeSettings = false;
    bool contextual = false;
};

namespace CharacterMenu {

/// The character whom the menus never list.
inline constexpr const char* zavoID = "zavo";
inline constexpr const char* zozedID = "zozed";
inline constexpr const char* vidaID = "vida";
inline constexpr const char* internID = "intern-orlek";

/// The menu of characters and commands, built afresh; a contextual one is bound to the active character.
MenuModel make(const CharacterMenuState& state, CharacterMenuFlags flags);

/// The item that stands for a character: its name, the action, its id and its picture.
MenuItem characterChoice(const CharacterEntry& character, const std::string& action);

} // namespace CharacterMenu

} // namespace quillabode
