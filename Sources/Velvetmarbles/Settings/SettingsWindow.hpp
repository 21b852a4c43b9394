#pragma once

#include <QWidget>

#include <functional>

namespace quillabode {

/// The settings window: titled "Quillabode Settings", 780 wide, 480 to 1000 tall, opened 560 tall where the
/// screen allows, centred once; a longer page scrolls in the detail column. Maximised, it fills the screen's
/// work area. Escape closes it as the close button does; closing only hides it.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* title = "Quillabode Settings";
    static constexpr int width = 780;
    static constexpr int minimumHeight = 480;
    static constexpr int maximumHeight = 1000;
    /// The height it opens with where the screen has room.
    static constexpr int preferredHeight = 560;
    /// Room the window manager's title bar and edges take from a screen's available height.
    static constexpr int frameAllowance = 40;

    /// The height it opens with on a screen with this much available height: the preferred height, within the
    /// screen and within the window's own limits.
    static int openingHeight(int availableHeight);

    explicit SettingsWindow(QWidget* parent = nullptr);

    /// Asked before the window closes (button or Escape); it always closes.
    std::function<void()> shouldClose;
    /// Minimised or restored.
    std::function<void(bool minimized)> minimizedChanged;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restoreLimits();

    bool limitsLifted_ = false;
};

} // namespace quillabode
