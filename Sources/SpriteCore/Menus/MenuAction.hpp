#pragma once

#include <optional>
#include <string_view>

namespace quillabode {

/// The application controller's commands that menu items carry. The raw values are what a menu item
/// stores as its action.
enum class MenuAction {
    swapBack,
    swapCharacter,
    bringCharacter,
    arrangeRight,
    arrangeBottom,
    toggleCompactSize,
    allSmaller,
    allLarger,
    allDefaultSize,
    hideAll,
    toggleVisible,
    hideCharacter,
    openQuickActions,
    openLibrary,
    checkForUpdates,
    sendFeedback,
    toggleInterfaceSounds,
    smaller,
    larger,
    defaultSize,
    quickPrimaryAction,
    quickSecondaryAction,
    zeredoNextTrack,
    toggleMirror,
    quit,
};

std::string_view toString(MenuAction action);
/// nullopt for a text that names no command.
std::optional<MenuAction> menuActionFromString(std::string_view raw);

} // namespace quillabode
