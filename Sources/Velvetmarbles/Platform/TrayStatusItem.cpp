#include "Platform/TrayStatusItem.hpp"

#include <QMenu>
#include <QSystemTrayIcon>

namespace quillabode {

TrayStatusItem::TrayStatusItem() : icon_(new QSystemTrayIcon(this)), menu_(std::make_unique<QMenu>()) {
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The menu answers the context click; a plain or double click is the icon's own.
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && onActivated_)
            onActivated_();
    });
}

TrayStatusItem::~TrayStatusItem() {
    // The icon goes before the menu it points at.
    icon_->hide();
    icon_->setContextMenu(nullptr);
    delete icon_;
}

void TrayStatusItem::setIcon(const QIcon& icon) {
    icon_->setIcon(icon);
    // Shown once it has something to show.
    if (!icon.isNull()) icon_->show();
}

void TrayStatusItem::setToolTip(const QString& text) { icon_->setToolTip(text); }

QMenu* TrayStatusItem::menu() { return menu_.get(); }

void TrayStatusItem::setOnActivated(std::function<void()> action) { onActivated_ = std::move(action); }

bool TrayStatusItem::isShown() const { return icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable(); }

} // namespace quillabode
