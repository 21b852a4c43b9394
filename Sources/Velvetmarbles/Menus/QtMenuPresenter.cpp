#include "Menus/QtMenuPresenter.hpp"

#include "Menus/MenuKeyShortcuts.hpp"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QProxyStyle>

#include <algorithm>

namespace quillabode {

namespace {

constexpr const char* madeHere = "quillabodeMenuPart";
/// Set between a menu's opening and its closing as reported to the delegate.
constexpr const char* reportedOpen = "quillabodeMenuOpen";

/// Characters' thumbnails stand 22 points high in every menu.
class MenuStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) return 22;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

QtMenuPresenter::QtMenuPresenter(Delegate delegate)
    : delegate_(std::move(delegate)), guard_(std::make_unique<QObject>()), style_(std::make_unique<MenuStyle>()) {}

QtMenuPresenter::~QtMenuPresenter() = default;

QString QtMenuPresenter::menuTitle(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QIcon QtMenuPresenter::thumbnail(const std::string& path) {
    if (const auto found = thumbnails_.find(path); found != thumbnails_.end()) return found->second;
    QIcon icon;
    QImage image(QString::fromStdString(path));
    if (!image.isNull() && image.height() > 0) {
        // Pixel art keeps its hard edges: one drawing per pixel ratio, never smoothed.
        for (const int ratio : {1, 2}) {
            const int height = 22 * ratio;
            const int width = std::max(1, static_cast<int>(image.width() * 22.0 / image.height() * ratio + 0.5));
            QPixmap pixmap =
                QPixmap::fromImage(image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            pixmap.setDevicePixelRatio(ratio);
            icon.addPixmap(pixmap);
        }
    }
    thumbnails_.emplace(path, icon);
    return icon;
}

void QtMenuPresenter::observe(QMenu& menu) {
    QMenu* target = &menu;
    QObject::connect(target, &QMenu::aboutToShow, guard_.get(), [this, target] {
        // A tray host that shows the menu itself may never say that it closed; a menu that opens
        // again has closed in between, and so have its submenus. Without this, a missed close would
        // hold every later refresh back.
        if (target->property(reportedOpen).toBool()) reportClosed(*target);
        target->setProperty(reportedOpen, true);
        if (delegate_.needsUpdate) delegate_.needsUpdate(*target);
        if (delegate_.willOpen) delegate_.willOpen(*target);
    });
    QObject::connect(target, &QMenu::aboutToHide, guard_.get(), [this, target] {
        if (!target->property(reportedOpen).toBool()) return;
        target->setProperty(reportedOpen, false);
        if (delegate_.didClose) delegate_.didClose(*target);
    });
}

void QtMenuPresenter::reportClosed(QMenu& menu) {
    for (QMenu* submenu : menu.findChildren<QMenu*>()) {
        if (!submenu->property(reportedOpen).toBool()) continue;
        submenu->setProperty(reportedOpen, false);
        if (delegate_.didClose) delegate_.didClose(*submenu);
    }
    menu.setProperty(reportedOpen, false);
    if (delegate_.didClose) delegate_.didClose(menu);
}

void QtMenuPresenter::fill(QMenu& menu, const MenuModel& model) {
    if (menu.style() != style_.get()) menu.setStyle(style_.get());
    for (QAction* action : menu.actions()) {
        menu.removeAction(action);
        if (action->parent() == &menu) action->deleteLater();
    }
    for (QMenu* submenu : menu.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        if (submenu->property(madeHere).toBool()) submenu->deleteLater();
    menu.setTitle(menuTitle(model.title));
    for (const auto& item : model.items)
        add(menu, item);
}

void QtMenuPresenter::add(QMenu& menu, const MenuItem& item) {
    if (item.separator) {
        menu.addSeparator();
        return;
    }
    if (item.hasSubmenu) {
        auto* submenu = new QMenu(&menu);
        submenu->setProperty(madeHere, true);
        observe(*submenu);
        fill(*submenu, MenuModel{item.submenuTitle, item.submenu});
        // The parent item shows its own title; the submenu's stays in the model.
        submenu->setTitle(menuTitle(item.title));
        submenu->menuAction()->setEnabled(item.enabled);
        if (item.image) submenu->setIcon(thumbnail(*item.image));
        menu.addMenu(submenu);
        return;
    }
    auto* action = new QAction(menuTitle(item.title), &menu);
    action->setEnabled(item.enabled);
    if (item.checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    if (item.image) action->setIcon(thumbnail(*item.image));
    if (!item.key.empty()) {
        // Shown beside the title, in tray and context menus alike. The press itself is taken by the menu keys'
        // own filter before this shortcut is asked, so it runs once, also while the menu is open.
        action->setShortcut(MenuKeyShortcuts::sequenceOf(item.key));
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
    }
    if (!item.action.empty()) {
        QObject::connect(action, &QAction::triggered, guard_.get(), [this, item] {
            if (delegate_.choose) delegate_.choose(item);
        });
    }
    menu.addAction(action);
}

QMenu* QtMenuPresenter::popUp(const MenuModel& model, const QPoint& at) {
    auto* menu = new QMenu;
    menu->setProperty(madeHere, true);
    observe(*menu);
    fill(*menu, model);
    // Closing comes before the chosen item runs; the menu goes once that is done.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(at);
    return menu;
}

} // namespace quillabode
