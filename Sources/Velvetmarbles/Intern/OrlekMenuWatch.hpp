#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace quillabode {

/// The menus of this application open now, followed while he wants Escape: a menu keeps Escape to itself, so
/// that Escape closes the menu and only the menu. Main thread only.
class OrlekMenuWatch final : public QObject {
public:
    /// `changed` is called when a menu opens while none was open, and when the last open one closes.
    explicit OrlekMenuWatch(std::function<void()> changed);
    ~OrlekMenuWatch() override;
    OrlekMenuWatch(const OrlekMenuWatch&) = delete;
    OrlekMenuWatch& operator=(const OrlekMenuWatch&) = delete;

    /// Starts or stops following the menus; starting counts the menus open already.
    void setWatching(bool on);
    /// Whether a menu is open.
    bool tracking() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> changed_;
    bool watching_ = false;
    /// As objects: a menu that is being destroyed is no longer a menu by its type.
    std::vector<QPointer<QObject>> open_;
};

} // namespace quillabode
