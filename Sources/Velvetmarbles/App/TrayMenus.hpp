#pragma once

#include "Foundation/Geometry.hpp"
#include "Foundation/Weakly.hpp"
#include "Menus/MenuModel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QMenu;
class QString;

namespace quillabode {

struct AppEnvironment;
class ControlBubble;
class MenuKeyShortcuts;
class OnboardingController;
class QtMenuPresenter;
class StatusItem;

/// The tray icon and every menu the application shows: the tray's menu, refilled from the current state
/// but never while a menu is open, the characters' context menus, and the menu keys.
class TrayMenus {
public:
    /// What the menus read and ask of the rest of the application.
    struct Context {
        const AppEnvironment& env;
        ControlBubble& controlBubble;
        OnboardingController& onboarding;

        /// The tray's menu as the current state makes it.
        std::function<MenuModel()> trayMenu;
        std::function<void(const MenuItem&)> perform;
        /// A click on the tray icon.
        std::function<void()> reopen;
        /// Brings the tray's menu up to date (the application's own refresh, which calls `refresh`).
        std::function<void()> refreshMenu;
        std::function<void()> dismissQuickActions;
        std::function<std::string()> active;
        /// The show/hide shortcut's label while its hot key is registered.
        std::function<std::optional<std::string>()> shortcutLabel;
    };

    explicit TrayMenus(Context context);
    ~TrayMenus();
    TrayMenus(const TrayMenus&) = delete;
    TrayMenus& operator=(const TrayMenus&) = delete;

    /// Makes the tray icon, its menu and the menu keys; once, at launch.
    void create();
    /// Fills the tray's menu and its tool tip now, or once the last open menu has closed.
    void refresh();
    /// A menu is open under the user's pointer.
    bool menuOpen() const { return !trackingMenus_.empty(); }
    /// A context menu at a point in global coordinates; nothing before launch.
    void popUp(const MenuModel& model, Point location);
    /// A context menu that a character shows itself; empty before launch.
    std::unique_ptr<QMenu> contextMenu(const MenuModel& model);
    /// None before launch.
    StatusItem* statusItem() const { return statusItem_.get(); }

private:
    void menuNeedsUpdate(QMenu& menu);
    void menuWillOpen(QMenu& menu);
    void menuDidClose(QMenu& menu);
    QString toolTip() const;

    /// A callback that does nothing once this object is gone (returning a default value).

    Context ctx_;
    /// Outlives the menus it shows.
    std::unique_ptr<QtMenuPresenter> menus_;
    std::unique_ptr<MenuKeyShortcuts> menuKeys_;
    std::unique_ptr<StatusItem> statusItem_;
    std::set<const void*> trackingMenus_;
    bool refreshPending_ = false;
    Lifetime<TrayMenus> lifetime_;
};

} // namespace quillabode
