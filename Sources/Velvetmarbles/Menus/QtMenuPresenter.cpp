#include "Menus/QtMenuPresenter.hpp"

#include "Menus/MenuKeyShortcuts.hpp"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace quillabode {

namespace {

constexpr const char* madeHere = "quillabodeMenuPart";
/// Set between a menu's opening and its closing as reported to the delegate.
constexpr const char* reportedOpen = "quillabodeMenuOpen";

/// Characters' thumbnails stand 22 points high in every menu. A menu with both thumbnails and checkable items
/// gives the check marks a column of their own before the thumbnails: the style would otherwise draw a checked
/// item's thumbnail sunk in a box, in place of its check mark.
class MenuStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) return 22;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (checksBesideIcons(type == CT_MenuItem ? option : nullptr)) result.rwidth() += checkColumn(result.height());
        return result;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = checksBesideIcons(element == CE_MenuItem ? option : nullptr);
        if (!item) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const int column = checkColumn(item->rect.height());
        const bool selected = item->state & State_Selected;

        // The row's ground (the highlight of the item under the pointer) across its whole width.
        QStyleOptionMenuItem ground = *item;
        ground.text.clear();
        ground.icon = QIcon();
        ground.checkType = QStyleOptionMenuItem::NotCheckable;
        ground.menuItemType = QStyleOptionMenuItem::Normal;
        QProxyStyle::drawControl(element, &ground, painter, widget);

        // The check box, drawn as in a menu without thumbnails.
        if (item->checkType != QStyleOptionMenuItem::NotCheckable) {
            QStyleOptionMenuItem mark = *item;
            mark.rect.setWidth(column);
            mark.text.clear();
            mark.icon = QIcon();
            mark.maxIconWidth = 0;
            mark.menuItemType = QStyleOptionMenuItem::Normal;
            mark.state &= ~State_Selected;
            QProxyStyle::drawControl(element, &mark, painter, widget);
        }

        // The thumbnail and the texts, after the check column; drawn on the ground already laid.
        QStyleOptionMenuItem rest = *item;
        rest.rect.setLeft(item->rect.left() + column);
        rest.checkType = QStyleOptionMenuItem::NotCheckable;
        rest.checked = false;
        rest.state &= ~State_Selected;
        if (selected) {
            const QBrush text = item->palette.brush(QPalette::HighlightedText);
            rest.palette.setBrush(QPalette::Text, text);
            rest.palette.setBrush(QPalette::WindowText, text);
            rest.palette.setBrush(QPalette::ButtonText, text);
        }
        QProxyStyle::drawControl(element, &rest, painter, widget);
    }

private:
    static const QStyleOptionMenuItem* checksBesideIcons(const QStyleOption* option) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item || !item->menuHasCheckableItems || item->maxIconWidth <= 0) return nullptr;
        if (item->menuItemType == QStyleOptionMenuItem::Separator) return nullptr;
        return item;
    }

    /// As wide as the style's check column in a menu without thumbnails, for a row this high.
    static int checkColumn(int height) { return std::max(static_cast<int>(height * 0.79), 21); }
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
