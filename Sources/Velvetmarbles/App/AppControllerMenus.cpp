// The character menus: what they offer in the current state, and what each choice does.
#include "App/AppController.hpp"

#include "App/AppIdentity.hpp"
#include "App/CharacterAbility.hpp"
#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/QuickActions.hpp"
#include "App/ShortcutKeys.hpp"
#include "App/TrayMenus.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Characters/DesktopSize.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Menus/MenuAction.hpp"
#include "NowPlaying/ZeredoPlayerControls.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Remote/ControlSystem.hpp"
#include "Settings/AppUpdater.hpp"
#include "Settings/FeedbackWindow.hpp"
#include "Settings/LibraryWindowController.hpp"

#include <QDialog>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillabode {

// Both refreshes run with actionCharacter_ empty, and the value it held comes back at the end. A
// caller that is in the middle of acting for one character can therefore refresh the menus and go
// on with its own character still set.
void AppController::refreshMenu() {
    const auto saved = std::exchange(actionCharacter_, std::nullopt);
    shortcutKeys_->updateCaptureKey();
    trayMenus_->refresh();
    actionCharacter_ = saved;
}

MenuModel AppController::makeMenu(bool includeQuit, bool includeSettings, bool contextual) const {
    return CharacterMenu::make(menuState(), {includeQuit, includeSettings, contextual});
}

// Takes a snapshot of what a menu depends on, so that CharacterMenu::make works from plain values
// and never asks the controller. Before the host exists, the visibility, the characters on screen
// and the available ones keep the state's defaults.
CharacterMenuState AppController::menuState() const {
    CharacterMenuState state;
    state.characters = env_.characters.allCases();
    state.active = active();
    state.previous = previousCharacter();
    state.hasHost = host_ != nullptr;
    if (host_) {
        state.visible = host_->isVisible();
        state.onScreen = host_->onScreen().ids();
        for (const auto& character : state.characters)
            if (host_->isAvailable(character.id)) state.available.insert(character.id);
    }
    // A missing value counts as 0. Only a finite height above 0 means that the compact size is on:
    // 96 does, while 0, a negative number, infinity and NaN do not.
    const double compact = env_.defaults.number("collection.arrangeCompactHeight").value_or(0);
    state.compactSize = std::isfinite(compact) && compact > 0;
    state.interfaceSounds = interfaceAudio_->enabled();
    state.mirrored = focusLight_->mirrored();
    state.activeEnabled = control_->config().isEnabled(state.active);
    state.primaryTitle = quickActions_->primaryTitle();
    // The dancer's play and next-track items come with its ability.
    if (const auto* player = abilityPart<ZeredoPlayerControls>(manifestRuntimes_, state.active)) {
        // The dancer field is filled only when the active character has this ability; for the
        // others it stays as the state was made.
        const auto controls = player->dancerControls();
        state.dancer = CharacterMenuState::Dancer{controls.canControl, controls.playing};
    }
    const auto character = env_.characters.find(state.active);
    // Both conditions have to hold: a pack runtime exists and the catalogue entry says that it
    // uses a timer.
    state.activeRunsTimer = manifestRuntimes_.count(state.active) != 0 && character && character->usesTimer;
    // The personal intern's own items join when its runtime offers a context menu.
    if (intern_) state.internItems = intern_->contextMenuItems();
    state.appName = AppIdentity::name().toStdString();
    return state;
}

// Gives a label only while the show/hide key is really registered, so that no menu names a
// shortcut that does nothing. The label lives in the settings window's model, hence the second
// condition.
std::optional<std::string> AppController::registeredShortcutLabel() const {
    if (!shortcutKeys_->showHideRegistered() || !library_) return std::nullopt;
    return library_->model().shortcutLabel;
}

// The focus moves first because menuState describes whichever character active() returns. Asking
// for a character's menu therefore changes the focus, even when nothing is chosen from it.
MenuModel AppController::menu(const std::string& characterID) {
    focus(characterID);
    return makeMenu(true, true, true);
}

void AppController::popUpMenu(const std::string& characterID, Point location) {
    trayMenus_->popUp(menu(characterID), location);
}

// Builds the same menu as popUpMenu but hands it over instead of showing it; the caller owns the
// result.
std::unique_ptr<QMenu> AppController::contextMenu(const std::string& characterID) {
    return trayMenus_->contextMenu(menu(characterID));
}

void AppController::perform(const MenuItem& item) {
    // Items the intern made for himself go back to him.
    if (item.ownTarget) {
        // The intern's action strings are his own and are not looked up among the menu actions.
        // The item ends here even when there is no intern.
        if (intern_) intern_->perform(item.action);
        return;
    }
    if (item.boundCharacter) {
        // A menu can still be open when its character leaves the desktop. The choice is then
        // dropped rather than applied to whoever has the focus now.
        if (!host_ || !host_->onScreen().contains(*item.boundCharacter)) return;
        focus(*item.boundCharacter);
    }
    // A string that names no known action is ignored.
    const auto action = menuActionFromString(item.action);
    if (!action) return;
    const auto& id = item.representedID;
    // There is no default case: a new MenuAction needs its own line here, or choosing it does
    // nothing.
    switch (*action) {
    case MenuAction::swapBack: swapBack(); break;
    case MenuAction::swapCharacter: swapCharacter(id); break;
    case MenuAction::bringCharacter: bringCharacter(id); break;
    case MenuAction::arrangeRight: desktopSizes_->arrangeRight(); break;
    case MenuAction::arrangeBottom: desktopSizes_->arrangeBottom(); break;
    case MenuAction::toggleCompactSize: desktopSizes_->toggleCompactSize(); break;
    case MenuAction::allSmaller: desktopSizes_->allSmaller(); break;
    case MenuAction::allLarger: desktopSizes_->allLarger(); break;
    case MenuAction::allDefaultSize: desktopSizes_->allDefaultSize(); break;
    case MenuAction::hideAll: hideAll(); break;
    case MenuAction::toggleVisible: toggleVisible(); break;
    case MenuAction::hideCharacter: hideCharacter(); break;
    case MenuAction::openQuickActions: quickActions_->open(); break;
    case MenuAction::openLibrary: openLibrary(); break;
    case MenuAction::checkForUpdates: checkForUpdatesFromMenu(); break;
    case MenuAction::sendFeedback: {
        // The feedback window gets the active character's name, or no name when the catalogue has
        // no such character.
        const auto character = env_.characters.find(active());
        FeedbackWindow::shared().show(character ? std::optional<std::string>(character->name) : std::nullopt);
        break;
    }
    case MenuAction::toggleInterfaceSounds: toggleInterfaceSounds(); break;
    case MenuAction::smaller: desktopSizes_->smaller(); break;
    case MenuAction::larger: desktopSizes_->larger(); break;
    case MenuAction::defaultSize: desktopSizes_->defaultSize(); break;
    case MenuAction::quickPrimaryAction: quickActions_->primaryAction(); break;
    case MenuAction::quickSecondaryAction: quickActions_->secondaryAction(); break;
    case MenuAction::zeredoNextTrack: quickActions_->nextTrack(); break;
    case MenuAction::toggleMirror: focusLight_->setMirror(!focusLight_->mirrored()); break;
    case MenuAction::quit: env_.application.terminate(); break;
    }
}

} // namespace quillabode
