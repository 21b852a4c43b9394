#include "Settings/SettingsWindow.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

namespace quillabode {

SettingsWindow::SettingsWindow(QWidget* parent)
    // Its width is fixed, so no maximise button is asked for; a window manager that offers one anyway gets
    // the whole work area (changeEvent).
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromUtf8(title));
    setMinimumSize(width, minimumHeight);
    setMaximumSize(width, maximumHeight);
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
    return std::clamp(std::min(preferredHeight, availableHeight - frameAllowance), minimumHeight, maximumHeight);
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
    if (event->type() != QEvent::WindowStateChange) return;
    // Window managers that maximise any resizable window (openbox) would otherwise only stretch it upwards
    // against its fixed width: maximised, it fills the work area; back to normal, its limits return.
    if (isMaximized() || isFullScreen()) {
        limitsLifted_ = true;
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        restoreLimits();
    }
    if (minimizedChanged) minimizedChanged(isMinimized());
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    restoreLimits();
}

void SettingsWindow::restoreLimits() {
    // Only once the window manager has given back the normal size: limits set while the window is still
    // maximised would make Qt ask for a size of its own (full height) over the one restored.
    if (!limitsLifted_ || isMaximized() || isFullScreen() || size().width() > width) return;
    limitsLifted_ = false;
    setMaximumSize(width, maximumHeight);
}

} // namespace quillabode
