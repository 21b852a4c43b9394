#pragma once

#include "Foundation/Geometry.hpp"

#include <QWidget>

#include <functional>

namespace quillabode {

class SnakeGameView;

/// The borderless window the game is played in. It covers the given area (global points) above the other
/// windows, on every desktop, out of the task bar and the window cycling, and takes the keyboard. It hands the
/// game's keys straight to the game view, whatever has the focus inside it, and hides when the application stops
/// being active (it shows again through makeKeyAndOrderFront).
class SnakeGameWindow final : public QWidget {
public:
    static constexpr const char* title = "Snake game";

    /// The window takes ownership of the view and sizes it to the area.
    SnakeGameWindow(const Rect& area, SnakeGameView* view);
    ~SnakeGameWindow() override;

    SnakeGameView& view() const { return *view_; }
    /// Called after the window lost the keyboard to another window.
    std::function<void()> onFocusLost;
    /// Called after the window got the keyboard.
    std::function<void()> onFocusGained;

    /// Shows it, raises it and asks for the keyboard.
    void makeKeyAndOrderFront();
    /// Hidden because the application went inactive.
    bool hiddenWhileInactive() const { return hiddenWhileInactive_; }

    /// Whether the window gives the key event straight to the game view.
    static bool routes(QKeyEvent* event);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applicationStateChanged(Qt::ApplicationState state);
    void markForAllDesktops();

    SnakeGameView* view_;
    bool hiddenWhileInactive_ = false;
};

} // namespace quillabode
