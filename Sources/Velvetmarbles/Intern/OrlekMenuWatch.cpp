/*
 * Keeps a list of open menus from the show and hide events of the whole application, and reports
 * when the first opens or the last closes. setWatching() installs the filter and seeds the list,
 * eventFilter() maintains it and tracking() reads it. Events are only observed and continue to
 * their targets.
 */
#include "Intern/OrlekMenuWatch.hpp"

#include <QApplication>
#include <QEvent>
#include <QMenu>

#include <algorithm>

namespace quillabode {

OrlekMenuWatch::OrlekMenuWatch(std::function<void()> changed) : changed_(std::move(changed)) {}

OrlekMenuWatch::~OrlekMenuWatch() { setWatching(false); }

void OrlekMenuWatch::setWatching(bool on) {
    if (on == watching_) return;
    watching_ = on;
    // Starting and stopping both begin from an empty list, and neither calls `changed_`.
    open_.clear();
    if (!on) {
        qApp->removeEventFilter(this);
        return;
    }
    // Every menu that opens, the character menus, the tray's and their submenus, passes through here.
    qApp->installEventFilter(this);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->isVisible()) open_.emplace_back(menu);
}

bool OrlekMenuWatch::tracking() const {
    return std::any_of(open_.begin(), open_.end(), [](const QPointer<QObject>& menu) { return !menu.isNull(); });
}

bool OrlekMenuWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (qobject_cast<QMenu*>(watched)) {
            const bool was = tracking();
            if (std::find(open_.begin(), open_.end(), watched) == open_.end()) open_.emplace_back(watched);
            if (!was && changed_) changed_();
        }
    } else if (event->type() == QEvent::Hide) {
        // A menu destroyed without a hide event leaves a null entry. The next hide of any object
        // sweeps it out, and reports the close if no menu remains.
        const auto closed = std::remove_if(open_.begin(), open_.end(), [watched](const QPointer<QObject>& menu) {
            return menu.isNull() || menu.data() == watched;
        });
        if (closed != open_.end()) {
            open_.erase(closed, open_.end());
            if (!tracking() && changed_) changed_();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillabode
