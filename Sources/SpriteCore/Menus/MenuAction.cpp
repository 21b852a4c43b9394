/*
 * Maps menu commands to their stored text and back through one table searched in both directions,
 * so the two conversions agree as long as each command and each text occurs once.
 */
#include "Menus/MenuAction.hpp"

#include <array>
#include <utility>

namespace quillabode {

namespace {

// A new command needs an entry and a larger size here. With the size raised but no entry added,
// the spare pair would be swapBack with an empty text, and an empty text would then read as
// swapBack.
constexpr std::array<std::pair<MenuAction, std::string_view>, 25> names{{
    {MenuAction::swapBack, "swapBack"},
    {MenuAction::swapCharacter, "swapCharacter"},
    {MenuAction::bringCharacter, "bringCharacter"},
    {MenuAction::arrangeRight, "arrangeRight"},
    {MenuAction::arrangeBottom, "arrangeBottom"},
    {MenuAction::toggleCompactSize, "toggleCompactSize"},
    {MenuAction::allSmaller, "allSmaller"},
    {MenuAction::allLarger, "allLarger"},
    {MenuAction::allDefaultSize, "allDefaultSize"},
    {MenuAction::hideAll, "hideAll"},
    {MenuAction::toggleVisible, "toggleVisible"},
    {MenuAction::hideCharacter, "hideCharacter"},
    {MenuAction::openQuickActions, "openQuickActions"},
    {MenuAction::openLibrary, "openLibrary"},
    {MenuAction::checkForUpdates, "checkForUpdates"},
    {MenuAction::sendFeedback, "sendFeedback"},
    {MenuAction::toggleInterfaceSounds, "toggleInterfaceSounds"},
    {MenuAction::smaller, "smaller"},
    {MenuAction::larger, "larger"},
    {MenuAction::defaultSize, "defaultSize"},
    {MenuAction::quickPrimaryAction, "quickPrimaryAction"},
    {MenuAction::quickSecondaryAction, "quickSecondaryAction"},
    {MenuAction::zeredoNextTrack, "zeredoNextTrack"},
    {MenuAction::toggleMirror, "toggleMirror"},
    {MenuAction::quit, "quit"},
}};

} // namespace

std::string_view toString(MenuAction action) {
    for (const auto& [value, name] : names)
        if (value == action) return name;
    // A value without an entry gives an empty text, not an error.
    return {};
}

// The match is exact and case-sensitive: "quit" is found, "Quit" and an empty text are not.
std::optional<MenuAction> menuActionFromString(std::string_view raw) {
    for (const auto& [value, name] : names)
        if (name == raw) return value;
    return std::nullopt;
}

} // namespace quillabode
