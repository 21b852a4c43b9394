#pragma once

#include <QWidget>

#include <functional>

namespace quillabode {

/// The settings window: titled "Quillabode Settings", 780 wide, 480 to 1000 tall, centred once.
/// Escape closes it as the close button does; closing only hides it.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* title = "Quillabode Settings";
    static constexpr int width = 780;

    explicit SettingsWindow(QWidget* parent = nullptr);

    /// Asked before the window closes (button or Escape); it always closes.
    std::function<void()> shouldClose;
    /// Minimised or restored.
    std::function<void(bool minimized)> minimizedChanged;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace quillabode
