#include "Settings/SettingsWindow.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

namespace quillabode {

SettingsWindow::SettingsWindow(QWidget* parent)
    // Its width is fixed, so maximising could only stretch it upwards: no maximise button.
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromUtf8(title));
    setMinimumSize(width, 480);
    setMaximumSize(width, 1000);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const int height = openingHeight(available.height());
        resize(width, height);
        move(available.center() - QPoint(width / 2, height / 2));
    } else {
        resize(width, openingHeight(preferredHeight + frameAllowance));
    }
}

int SettingsWindow::openingHeight(int availableHeight) {
    return std::clamp(std::min(preferredHeight, availableHeight - frameAllowance), 480, 1000);
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape ||
        (event->key() == Qt::Key_Period && event->modifiers().testFlag(Qt::ControlModifier))) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    if (shouldClose) shouldClose();
    // The window lives as long as the process: closing only hides it.
    event->accept();
}

void SettingsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && minimizedChanged) minimizedChanged(isMinimized());
}

} // namespace quillabode
