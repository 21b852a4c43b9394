// The tray icon and the character menus. Menus are built from the current state each time and never
// edited item by item; a menu that is open is never rebuilt. There is no global menu bar and no Dock on
// this desktop: the tray menu carries their commands, and activating the icon reopens the application.
#include "App/AppController.hpp"

#include "App/AppIdentity.hpp"
#include "App/CharacterAbility.hpp"
#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/QuickActions.hpp"
#include "App/ShortcutKeys.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Characters/DesktopSize.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Menus/MenuAction.hpp"
#include "Menus/MenuKeyShortcuts.hpp"
#include "Menus/QtMenuPresenter.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/ScreenCoordinates.hpp"
#include "Platform/StatusItem.hpp"
#include "Remote/ControlSystem.hpp"
#include "Settings/AppUpdater.hpp"
#include "Settings/DesktopShortcut.hpp"
#include "Settings/FeedbackWindow.hpp"
#include "Settings/LibraryWindowController.hpp"

#include <QDialog>
#include <QMenu>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillabode {

namespace {

/// The enabled item that a key chooses, in submenus too.
const MenuItem* menuItemWithKey(const std::vector<MenuItem>& items, const std::string& key) {
    for (const MenuItem& item : items) {
        if (!item.enabled) continue;
        if (item.key == key && !item.action.empty()) return &item;
        if (const MenuItem* inner = menuItemWithKey(item.submenu, key)) return inner;
    }
    return nullptr;
}

} // namespace

void AppController::createApplicationMenu() {
    // No application menu bar on this desktop; the commands that matter are in the tray menu.
}

void AppController::createMenuBar() {
    menus_ = std::make_unique<QtMenuPresenter>(
        QtMenuPresenter::Delegate{weakly([](AppController& self, QMenu& menu) { self.menuNeedsUpdate(menu); }),
                                  weakly([](AppController& self, QMenu& menu) { self.menuWillOpen(menu); }),
                                  weakly([](AppController& self, QMenu& menu) { self.menuDidClose(menu); }),
                                  weakly([](AppController& self, const MenuItem& item) { self.perform(item); })});
    statusItem_ = env_.statusBar.makeStatusItem();
    statusItem_->setIcon(AppIdentity::statusIcon(env_.resources));
    statusItem_->setOnActivated(weakly([](AppController& self) { self.applicationShouldHandleReopen(); }));
    menus_->observe(*statusItem_->menu());
    // The keys the tray menu shows work wherever one of our windows has the keyboard.
    menuKeys_ = std::make_unique<MenuKeyShortcuts>(
        [this](const std::string& key) { return menuItemWithKey(makeMenu(true, true, false).items, key) != nullptr; },
        weakly([](AppController& self, const std::string& key) {
            const MenuModel model = self.makeMenu(true, true, false);
            if (const MenuItem* item = menuItemWithKey(model.items, key)) self.perform(*item);
        }));
    refreshMenu();
}

void AppController::refreshMenu() {
    const auto saved = std::exchange(actionCharacter_, std::nullopt);
    shortcutKeys_->updateCaptureKey();
    if (!trackingMenus_.empty()) {
        // Never under the user's pointer: once the last menu has closed.
        menuRefreshPending_ = true;
    } else {
        menuRefreshPending_ = false;
        if (statusItem_ && menus_) {
            menus_->fill(*statusItem_->menu(), makeMenu(true, true, false));
            statusItem_->setToolTip(statusToolTip());
        }
    }
    actionCharacter_ = saved;
}

MenuModel AppController::makeMenu(bool includeQuit, bool includeSettings, bool contextual) const {
    return CharacterMenu::make(menuState(), {includeQuit, includeSettings, contextual});
}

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
    const double compact = defaults_.number("collection.arrangeCompactHeight").value_or(0);
    state.compactSize = std::isfinite(compact) && compact > 0;
    state.interfaceSounds = interfaceAudio_->enabled();
    state.mirrored = focusLight_->mirrored();
    state.activeEnabled = control_->config().isEnabled(state.active);
    state.primaryTitle = quickActions_->primaryTitle();
    // The dancer's play and next-track items come with its ability.
    if (const auto* ability = characterAbility(manifestRuntimes_, state.active))
        if (const auto controls = ability->dancerControls())
            state.dancer = CharacterMenuState::Dancer{controls->canControl, controls->playing};
    const auto character = env_.characters.find(state.active);
    state.activeRunsTimer = manifestRuntimes_.count(state.active) != 0 && character && character->usesTimer;
    // The personal intern's own items join when its runtime offers a context menu.
    if (intern_) state.internItems = intern_->contextMenuItems();
    state.appName = AppIdentity::name().toStdString();
    return state;
}

QString AppController::statusToolTip() const {
    const QString name = AppIdentity::name();
    QString text = name + QStringLiteral(" · Show or hide from the tray menu");
    if (const auto label = registeredShortcutLabel()) {
        const auto character = env_.characters.find(active());
        text = name + QStringLiteral(" · ") + QString::fromStdString(character ? character->name : active()) +
               QStringLiteral(" · ") + QString::fromStdString(DesktopShortcut::displayLabel(*label));
    }
    // A character's name from a pack is shown as written, never as markup.
    if (Qt::mightBeRichText(text)) text = QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
    return text;
}

std::optional<std::string> AppController::registeredShortcutLabel() const {
    if (!shortcutKeys_->showHideRegistered() || !library_) return std::nullopt;
    return library_->model().shortcutLabel;
}

MenuModel AppController::menu(const std::string& characterID) {
    focus(characterID);
    return makeMenu(true, true, true);
}

void AppController::popUpMenu(const std::string& characterID, Point location) {
    if (!menus_) return;
    menus_->popUp(menu(characterID), ScreenCoordinates::toQt(location).toPoint());
}

void AppController::menuNeedsUpdate(QMenu& menu) {
    if (statusItem_ && &menu == statusItem_->menu()) refreshMenu();
}

void AppController::perform(const MenuItem& item) {
    // Items the intern made for himself go back to him.
    if (item.ownTarget) {
        if (intern_) intern_->perform(item.action);
        return;
    }
    if (item.boundCharacter) {
        if (!host_ || !host_->onScreen().contains(*item.boundCharacter)) return;
        focus(*item.boundCharacter);
    }
    const auto action = menuActionFromString(item.action);
    if (!action) return;
    const auto& id = item.representedID;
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
