// The tray icon and the menus. Menus are built from the current state each time and never edited item by
// item; a menu that is open is never rebuilt. There is no global menu bar and no Dock on this desktop: the
// tray menu carries their commands, and activating the icon reopens the application.
#include "App/TrayMenus.hpp"

#include "App/AppEnvironment.hpp"
#include "App/AppIdentity.hpp"
#include "Foundation/Scheduler.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Menus/MenuKeyShortcuts.hpp"
#include "Menus/QtMenuPresenter.hpp"
#include "Platform/ScreenCoordinates.hpp"
#include "Platform/StatusItem.hpp"
#include "Remote/ControlBubble.hpp"
#include "Settings/DesktopShortcut.hpp"
#include "Settings/OnboardingController.hpp"

#include <QMenu>
#include <QTextDocument>

#include <algorithm>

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

TrayMenus::TrayMenus(Context context) : ctx_(std::move(context)), lifetime_(this) {}

TrayMenus::~TrayMenus() { lifetime_.end(); }

void TrayMenus::create() {
    menus_ = std::make_unique<QtMenuPresenter>(QtMenuPresenter::Delegate{
        lifetime_.weakly([](TrayMenus& self, QMenu& menu) { self.menuNeedsUpdate(menu); }),
        lifetime_.weakly([](TrayMenus& self, QMenu& menu) { self.menuWillOpen(menu); }),
        lifetime_.weakly([](TrayMenus& self, QMenu& menu) { self.menuDidClose(menu); }),
        lifetime_.weakly([](TrayMenus& self, const MenuItem& item) { self.ctx_.perform(item); })});
    statusItem_ = ctx_.env.statusBar.makeStatusItem();
    statusItem_->setIcon(AppIdentity::statusIcon());
    statusItem_->setOnActivated(lifetime_.weakly([](TrayMenus& self) { self.ctx_.reopen(); }));
    menus_->observe(*statusItem_->menu());
    // The keys the tray menu shows work wherever one of our windows has the keyboard.
    menuKeys_ = std::make_unique<MenuKeyShortcuts>(
        [this](const std::string& key) { return menuItemWithKey(ctx_.trayMenu().items, key) != nullptr; },
        lifetime_.weakly([](TrayMenus& self, const std::string& key) {
            const MenuModel model = self.ctx_.trayMenu();
            if (const MenuItem* item = menuItemWithKey(model.items, key)) self.ctx_.perform(*item);
        }));
}

void TrayMenus::refresh() {
    if (!trackingMenus_.empty()) {
        // Never under the user's pointer: once the last menu has closed.
        refreshPending_ = true;
        return;
    }
    refreshPending_ = false;
    if (statusItem_ && menus_) {
        menus_->fill(*statusItem_->menu(), ctx_.trayMenu());
        statusItem_->setToolTip(toolTip());
    }
}

QString TrayMenus::toolTip() const {
    const QString name = AppIdentity::name();
    QString text = name + QStringLiteral(" · Show or hide from the tray menu");
    if (const auto label = ctx_.shortcutLabel()) {
        const std::string active = ctx_.active();
        const auto character = ctx_.env.characters.find(active);
        text = name + QStringLiteral(" · ") + QString::fromStdString(character ? character->name : active) +
               QStringLiteral(" · ") + QString::fromStdString(DesktopShortcut::displayLabel(*label));
    }
    // A character's name from a pack is shown as written, never as markup.
    if (Qt::mightBeRichText(text)) text = QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
    return text;
}

void TrayMenus::popUp(const MenuModel& model, Point location) {
    if (!menus_) return;
    menus_->popUp(model, ScreenCoordinates::toQt(location).toPoint());
}

std::unique_ptr<QMenu> TrayMenus::contextMenu(const MenuModel& model) {
    auto shown = std::make_unique<QMenu>();
    if (menus_) {
        menus_->observe(*shown);
        menus_->fill(*shown, model);
    }
    return shown;
}

void TrayMenus::menuNeedsUpdate(QMenu& menu) {
    if (statusItem_ && &menu == statusItem_->menu()) ctx_.refreshMenu();
}

void TrayMenus::menuWillOpen(QMenu& menu) {
    ctx_.controlBubble.hide();
    trackingMenus_.insert(&menu);
    // The tutorial pauses while a menu is open.
    ctx_.onboarding.setDelegatedMenuTracking(true);
    ctx_.dismissQuickActions();
    const auto actions = menu.actions();
    const bool offersSwap = std::any_of(actions.begin(), actions.end(), [](const QAction* action) {
        return action->menu() != nullptr && action->text() == QStringLiteral("Swap character");
    });
    if (offersSwap) ctx_.onboarding.send(TutorialEvent::openedSwap);
}

void TrayMenus::menuDidClose(QMenu& menu) {
    if (trackingMenus_.erase(&menu) == 0 || !trackingMenus_.empty()) return;
    // One turn later, so that a menu opening right after this one (a submenu, another character's
    // menu) still counts as open.
    ctx_.env.scheduler.post(lifetime_.weakly([](TrayMenus& self) {
        if (!self.trackingMenus_.empty()) return;
        self.ctx_.onboarding.setDelegatedMenuTracking(false);
        if (self.refreshPending_) self.ctx_.refreshMenu();
    }));
}

} // namespace quillabode
