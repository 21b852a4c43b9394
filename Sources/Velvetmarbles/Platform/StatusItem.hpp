#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

class QMenu;

namespace quillabode {

/// The application's icon in the panel's tray, with its menu. Linux has no menu bar of ours and no
/// Dock: the tray icon carries both.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    /// The menu it shows; the same object for the life of the item, refilled in place.
    virtual QMenu* menu() = 0;
    /// Called when the user activates the icon itself (a click), not its menu.
    virtual void setOnActivated(std::function<void()> action) = 0;
    /// Whether a tray host shows the icon now.
    virtual bool isShown() const = 0;
};

/// Makes the application's status item.
class StatusBar {
public:
    virtual ~StatusBar() = default;
    virtual std::unique_ptr<StatusItem> makeStatusItem() = 0;
};

} // namespace quillabode
