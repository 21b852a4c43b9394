#pragma once

#include "Platform/ActiveWindows.hpp"

#include <QObject>

#include <map>
#include <memory>

class QSocketNotifier;

namespace quillabode {

/// The active window as the window manager publishes it (EWMH `_NET_ACTIVE_WINDOW` and `_NET_WM_PID` on the
/// root window), watched over a connection of its own so that its interest in the root window's properties does
/// not change the toolkit's. Without an X display (or a window manager that publishes it), it is not available.
class X11ActiveWindows final : public QObject, public ActiveWindows {
public:
    /// The display named by DISPLAY.
    X11ActiveWindows();
    ~X11ActiveWindows() override;

    bool available() const override;
    std::optional<ActiveWindow> active() const override;
    bool alive(const ActiveWindow& window) const override;
    void activate(const ActiveWindow& window) override;
    int observe(Change change, std::function<void()> handler) override;
    void removeObserver(int id) override;

private:
    void readEvents();
    void notify(Change change);

    struct Connection;
    std::unique_ptr<Connection> x_;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, std::pair<Change, std::function<void()>>> observers_;
    int nextID_ = 1;
};

} // namespace quillabode
