/*
 * Fits Qt's system tray icon to the status item interface, with a factory whose items belong to
 * the caller.
 */
#pragma once

#include "Platform/StatusItem.hpp"

#include <QObject>

class QSystemTrayIcon;

namespace quillabode {

/// The status item as a QSystemTrayIcon (XEmbed or StatusNotifierItem, as the panel offers).
class TrayStatusItem final : public QObject, public StatusItem {
public:
    TrayStatusItem();
    ~TrayStatusItem() override;

    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    QMenu* menu() override;
    void setOnActivated(std::function<void()> action) override;
    bool isShown() const override;

private:
    // A child of this object, yet deleted in the destructor: QObject would free it only after
    // menu_ is gone.
    QSystemTrayIcon* icon_;
    std::unique_ptr<QMenu> menu_;
    std::function<void()> onActivated_;
};

class TrayStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> makeStatusItem() override { return std::make_unique<TrayStatusItem>(); }
};

} // namespace quillabode
