#pragma once

#include "Menus/MenuModel.hpp"

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QMenu;
class QStyle;

namespace quillabode {

/// Shows menu models as QMenus: the tray's menu, refilled in place, and context menus made per request.
/// Reports every open and close of each menu it made or observes, submenus included, and hands the chosen
/// item back as a value. Main thread only.
class QtMenuPresenter {
public:
    struct Delegate {
        /// A menu is about to open; may refill that very menu.
        std::function<void(QMenu&)> needsUpdate;
        std::function<void(QMenu&)> willOpen;
        std::function<void(QMenu&)> didClose;
        /// The user chose an item that has an action.
        std::function<void(const MenuItem&)> choose;
    };

    explicit QtMenuPresenter(Delegate delegate);
    ~QtMenuPresenter();
    QtMenuPresenter(const QtMenuPresenter&) = delete;
    QtMenuPresenter& operator=(const QtMenuPresenter&) = delete;

    /// Replaces the menu's items with the model's; the menu keeps its identity and its place. The old items
    /// go once the current event is handled, so an item that is being chosen outlives its handler.
    void fill(QMenu& menu, const MenuModel& model);
    /// Reports the opening and closing of a menu made elsewhere (the tray icon's).
    void observe(QMenu& menu);
    /// Pops a context menu up at a point in Qt's global coordinates; it deletes itself once closed.
    QMenu* popUp(const MenuModel& model, const QPoint& at);

    /// The text as a menu shows it literally: "&" is no mnemonic.
    static QString menuTitle(const std::string& text);
    /// The character's picture, 22 points high, made once per file; null when the file does not load.
    QIcon thumbnail(const std::string& path);

private:
    void add(QMenu& menu, const MenuItem& item);
    /// Reports the menu closed, and its open submenus first.
    void reportClosed(QMenu& menu);

    Delegate delegate_;
    /// The context of every connection: once the presenter is gone, menus report nothing.
    std::unique_ptr<QObject> guard_;
    std::unique_ptr<QStyle> style_;
    std::map<std::string, QIcon> thumbnails_;
};

} // namespace quillabode
