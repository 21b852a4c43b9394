// The tray icon and its menu. There is no global menu bar and no Dock on this desktop: the tray
// menu carries their commands, and activating the icon reopens the application.
#include "App/AppController.hpp"

#include "App/AppIdentity.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/StatusItem.hpp"

#include <QMenu>

namespace quillabode {

void AppController::createApplicationMenu() {
    // No application menu bar here; its commands are in the tray menu.
}

void AppController::createMenuBar() {
    statusItem_ = env_.statusBar.makeStatusItem();
    statusItem_->setIcon(AppIdentity::statusIcon(env_.resources));
    statusItem_->setOnActivated(weakly([](AppController& self) { self.applicationShouldHandleReopen(); }));
    refreshMenu();
}

void AppController::refreshMenu() {
    updateCaptureHotKey();
    // An open menu is never rebuilt; the refresh runs once the last one has closed.
    if (!trackingMenus_.empty()) {
        menuRefreshPending_ = true;
        return;
    }
    menuRefreshPending_ = false;
    if (!statusItem_) return;
    QMenu* menu = statusItem_->menu();
    menu->clear();
    fillMenu(*menu);
    statusItem_->setToolTip(AppIdentity::name());
}

void AppController::fillMenu(QMenu& menu) {
    // The first menu: the character commands join it with the character menus.
    menu.addAction(QStringLiteral("Settings…"), [lifetime = std::weak_ptr<AppController*>(lifetime_)] {
        if (auto self = lifetime.lock()) (*self)->openLibrary();
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Quit ") + AppIdentity::name(),
                   [lifetime = std::weak_ptr<AppController*>(lifetime_)] {
                       if (auto self = lifetime.lock()) (*self)->env_.application.terminate();
                   });
}

} // namespace quillabode
